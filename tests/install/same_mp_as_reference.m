function same_mp_as_reference (reference, work)
% SAME_MP_AS_REFERENCE  Errors unless quorlex_mp gives the bits of another
%   build. REFERENCE is the file of the CMake-built module; both get a set
%   of generated series (self-joins and AB-joins, both normalizations, zones
%   of every kind, NaN and Inf inside, repeats; k places) and must return
%   the same outputs bit for bit, and the same message for too few inputs.
  randn ('state', 15);
  rand ('state', 15);
  walk = cumsum (randn (600, 1));
  special = rand (1, 200);
  special([17 90 91]) = [NaN Inf -Inf];
  series = {walk, rand(300, 1), 1e6 + rand(300, 1), special, repmat([1 2 3 5], 1, 40), 7};
  inputs = {};
  for s = 1:numel (series)
    T = series{s};
    for m = unique ([1, min(numel(T), 2), min(numel(T), 24), numel(T)])
      for zone = {[], 0, 5, Inf}
        for zn = [0 1]
          inputs{end+1} = {T, m, zone{1}, zn, sprintf('series %d, m %d, a zone, %d', s, m, zn)};
        end
      end
      inputs{end+1} = {T, m, [], 0, flipud(walk), sprintf('series %d against the walk, m %d', s, m)};
      inputs{end+1} = {T, m, 2, 0, [], 4, sprintf('series %d, m %d, k 4', s, m)};
    end
  end
  inputs{end+1} = {walk, int32(16), true, false, walk, int8(3), int8(1), 'surplus', ...
                   'integer and logical scalars, progress on, an input past the seventh'};
  same_bits_as_module ('quorlex_mp', reference, work, inputs, {walk, 16, [], 0});
end
