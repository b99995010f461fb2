% Runs the matrix-profile example and checks its whole profile, the motif
% and the discord against a search over all pairs of windows written here
% in plain Octave with the module's operations in its order, bit for bit;
% and checks that it wrote a PNG.
% Arguments: the examples folder, the folder of the module, the picture.
[answers, examples, picture] = run_example ('seattle_weather');

% The data read independently (str2double rounds correctly): the third
% field of each line after the header.
lines = strsplit (strtrim (fileread (fullfile (examples, 'data', 'seattle-weather.csv'))), "\n");
fields = regexp (lines(2:end), ',', 'split');
highs = cellfun (@(f) str2double (f{3}), fields)';
assert_same_bits (answers.highs, highs, 'the series');

% Every pair of windows, those starting within the zone of each other left out.
window = 28;
zone = 14;
assert_same_bits ([answers.window answers.zone], [window zone], 'window and zone');
count = numel (highs) - window + 1;
Z = znormalized_rows (highs((1:count)' + (0:window - 1)));
S = squared_distances (Z, Z);
S(abs ((1:count)' - (1:count)) <= zone) = Inf;
[best, nearest] = min (S, [], 2);            % the first of equal distances, as the scan keeps
profile = sqrt (best);
assert_same_bits (answers.profile, profile, 'profile');
assert_same_bits (answers.nearest, nearest, 'nearest windows');

[dist, at] = min (profile);
assert_same_bits ([answers.motif answers.motif_dist], [at nearest(at) dist], 'motif');
[dist, at] = max (profile);
assert_same_bits ([answers.discord answers.discord_dist], [at dist], 'discord');

assert_png (picture, 'the Seattle weather example');
printf ('the example''s profile, motif and discord are those of the search over all pairs; picture %s\n', picture);
