function same_as_reference (reference, work, table_file)
% SAME_AS_REFERENCE  Errors unless quorlex gives the bits of another build.
%   REFERENCE is the file of the CMake-built module; it is loaded as
%   quorlex_reference from a folder made in WORK. Both get every case of the
%   shared table TABLE_FILE and a set of generated inputs, and must return
%   the same four doubles bit for bit, and the same message for too few
%   inputs.
  entries = read_table (table_file);
  inputs = generated_inputs ();
  for k = 1:numel (inputs)
    inputs{k}{end+1} = sprintf ('generated input %d', k);
  end
  for c = entries
    inputs{end+1} = {c.X, c.DB, c.indX, c.earlyAbandon, c.tonormalize, c.name};
  end
  same_bits_as_module ('quorlex', reference, work, inputs, {1, 1, -1, 0, 0});
end

function inputs = generated_inputs ()
  % Random rows of several shapes, rows of small integers (many exact ties),
  % near-ties a few ulps apart, empty and degenerate shapes, non-finite
  % values, and every kind of indX and switch value.
  rand ('state', 11);
  randn ('state', 11);
  base = randn (1, 32);
  near = repmat (base, 40, 1) + eps (base) .* randi ([-3 3], 40, 32);
  data = {randn(20, 16), randn(200, 16);
          randi([0 2], 30, 8), randi([0 2], 100, 8);
          near(1:10,:), near;
          randn(64, 128), randn(300, 128);
          cumsum(randn(5, 256), 2), cumsum(randn(400, 256), 2)};
  special = randn (12, 6);
  special([3 20 41]) = [NaN Inf -Inf];
  special(50) = -0;
  special(8,:) = 1e200;
  data(end+1,:) = {special(1:4,:), special};
  data(end+1,:) = {randn(3, 5), randn(6, 9)};          % DB wider than X
  data(end+1,:) = {zeros(0, 5), randn(4, 5)};
  data(end+1,:) = {randn(3, 5), zeros(0, 5)};
  data(end+1,:) = {zeros(3, 0), zeros(4, 0)};
  data(end+1,:) = {randn(3, 1), randn(5, 1)};
  data(end+1,:) = {randn(2, 4), randn(1, 4)};
  inputs = {};
  for d = 1:rows (data)
    [X, DB] = data{d,:};
    for indX = [-1 0 rows(DB) - 1]
      for ea = [0 1]
        for zn = [0 1]
          inputs{end+1} = {X, DB, indX, ea, zn};
        end
      end
    end
  end
  X = data{1,1};  DB = data{1,2};
  for indX = [NaN -0 2.5 Inf 5 rows(DB) 1e10]
    inputs{end+1} = {X, DB, indX, 0, 0};
  end
  for switch_value = [-0 0.5 -1 NaN realmin/2 Inf]
    inputs{end+1} = {X, DB, 3, switch_value, 0};
    inputs{end+1} = {X, DB, 3, 0, switch_value};
  end
  inputs{end+1} = {X, DB, 3, 0, 0, 'surplus', 7};
end
