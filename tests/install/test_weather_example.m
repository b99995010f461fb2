% Runs the matrix-profile example and checks its whole profile, the motif
% and the discord against a search over all pairs of windows written here
% in plain Octave with the module's operations in its order, bit for bit;
% and checks that it wrote a PNG.
% Arguments: the examples folder, the folder of the module, the picture.
[answers, examples, picture] = run_example ('seattle_weather');

function check (what, got, want)
  % Bit for bit: the same shape and the same 64-bit patterns.
  if ! isequal (size (got), size (want))
    error ('%s: the example gives %s values, the search here %s', what, mat2str (size (got)), mat2str (size (want)));
  end
  differ = find (typecast (got(:), 'uint64') != typecast (want(:), 'uint64'), 1);
  if ! isempty (differ)
    error ('%s: element %d: the example says %.17g, the search here says %.17g', ...
           what, differ, got(differ), want(differ));
  end
end

% The data read independently (str2double rounds correctly): the third
% field of each line after the header.
lines = strsplit (strtrim (fileread (fullfile (examples, 'data', 'seattle-weather.csv'))), "\n");
fields = regexp (lines(2:end), ',', 'split');
highs = cellfun (@(f) str2double (f{3}), fields)';
check ('the series', answers.highs, highs);

% Every pair of windows, those starting within the zone of each other left out.
window = 28;
zone = 14;
check ('window and zone', [answers.window answers.zone], [window zone]);
count = numel (highs) - window + 1;
Z = znormalized_rows (highs((1:count)' + (0:window - 1)));
S = squared_distances (Z, Z);
S(abs ((1:count)' - (1:count)) <= zone) = Inf;
[best, nearest] = min (S, [], 2);            % the first of equal distances, as the scan keeps
profile = sqrt (best);
check ('profile', answers.profile, profile);
check ('nearest windows', answers.nearest, nearest);

[dist, at] = min (profile);
check ('motif', [answers.motif answers.motif_dist], [at nearest(at) dist]);
[dist, at] = max (profile);
check ('discord', [answers.discord answers.discord_dist], [at dist]);

assert_png (picture, 'the Seattle weather example');
printf ('the example''s profile, motif and discord are those of the search over all pairs; picture %s\n', picture);
