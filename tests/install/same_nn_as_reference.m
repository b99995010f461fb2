function same_nn_as_reference (reference, work, table_file)
% SAME_NN_AS_REFERENCE  Errors unless quorlex_nn gives the bits of another
%   build. REFERENCE is the file of the CMake-built module; both get every
%   case of the table of quorlex_nn TABLE_FILE and a set of generated
%   inputs (leave-one-out, exclusion zones, ranges of every kind, DB the
%   same variable as X, k nearest), and must return the same outputs bit
%   for bit, and the same message for too few inputs.
  inputs = {};
  for c = read_neighbour_table (table_file)
    k = num2cell (c.k);
    inputs{end+1} = {c.X, c.DB, c.excludeFrom, c.excludeTo, c.earlyAbandon, c.tonormalize, k{:}, c.name};
  end
  randn ('state', 12);
  rand ('state', 12);
  walks = cumsum (randn (300, 64), 2);
  series = cumsum (randn (1, 700));
  windows = hankel (series(1:48), series(48:end)).';
  special = randn (30, 6);
  special([3 40 77]) = [NaN Inf -Inf];
  data = {walks, walks; windows, windows; randi([0 2], 50, 8), randi([0 2], 80, 8);
          special, special; zeros(0, 4), randn(5, 4); randn(4, 3), zeros(0, 3);
          zeros(6, 0), zeros(3, 0); randn(1, 5), randn(9, 7)};
  for d = 1:rows (data)
    [X, DB] = data{d,:};
    k = (0:rows (X) - 1)';
    bounds = {-1, -1; k, k + 1; k - 8, k + 9; (k - 8)', (k + 9)'; NaN, 3;
              k + 2, k; -Inf, Inf; 2, rows(DB) + 5};
    for b = 1:rows (bounds)
      for ea = [0 1]
        for zn = [0 1]
          inputs{end+1} = {X, DB, bounds{b,:}, ea, zn, sprintf('data %d, bounds %d, %d %d', d, b, ea, zn)};
        end
      end
    end
    inputs{end+1} = {X, DB, k - 8, k + 9, 0, 0, 4, sprintf('data %d, k 4', d)};
    inputs{end+1} = {X, DB, k, k + 1, 1, 1, rows(DB) + 2, sprintf('data %d, k past DB', d)};
  end
  inputs{end+1} = {walks, walks, int32(4), true, -0, NaN, 1, true, 'surplus', 7, 'integer and logical bounds, progress on'};
  same_bits_as_module ('quorlex_nn', reference, work, inputs, {1, 1, -1, -1, 0, 0});
end
