% Runs the Seattle example and checks its answers against a search over all
% pairs written here in plain Octave, with the same operations in the same
% order, so distances must match bit for bit; checks its one quorlex_nn call
% against the loop of quorlex calls it replaces, bit for bit too; and checks
% that it wrote a PNG.
% Arguments: the examples folder, the folder of the module, the picture.
[answers, examples, picture] = run_example ('seattle_temperatures');

% The data read independently: one row a day, one column an hour.
fid = fopen (fullfile (examples, 'data', 'seattle-temps.csv'));
c = textscan (fid, '%s %f', 'Delimiter', ',', 'HeaderLines', 1);
fclose (fid);
when = datevec (c{1}, 'yyyy/mm/dd HH:MM');
day = datenum (when(:,1:3)) - datenum (when(1,1:3)) + 1;
T = NaN (365, 24);
T(sub2ind (size (T), day, when(:,4) + 1)) = c{2};

Z = znormalized_rows (T);

function [i, j, dist] = first_smallest (S)
  % The first smallest entry, rows before columns, as quorlex scans; NaN never wins.
  S(isnan (S)) = Inf;
  [best, at] = min (reshape (S.', 1, []));
  [j, i] = ind2sub (fliplr (size (S)), at);
  dist = sqrt (best);
end

S = squared_distances (Z, Z);
S(logical (eye (rows (S)))) = Inf;
[i, j, dist] = first_smallest (S);
assert_same_bits ([answers.shape_pair answers.shape_dist], [i j dist], 'most similar shape');

% The loop that the example's one call replaces: each complete day against
% the whole year with indX leaving that day out, the first smallest kept.
best = [Inf 0 0];
for d = find (all (! isnan (T), 2))'
  r = quorlex (T(d,:), T, d - 1, 0, 0);
  if r(3) < best(1)
    best = [r(3) d r(2) + 1];
  end
end
assert_same_bits ([answers.shape_pair answers.shape_dist], best([2 3 1]), ...
                  'most similar shape, loop of quorlex calls');

second = (datenum (2010, 7, 1) - datenum (2010, 1, 1) + 1):365;
chosen = datenum (2010, 4, 15) - datenum (2010, 1, 1) + 1;
assert_same_bits (answers.chosen, chosen, 'chosen day');
[~, j, dist] = first_smallest (squared_distances (T(chosen,:), T(second,:)));
assert_same_bits ([answers.raw_match answers.raw_dist], [second(j) dist], 'raw match');
[~, j, dist] = first_smallest (squared_distances (Z(chosen,:), Z(second,:)));
assert_same_bits ([answers.shape_match answers.shape_dist_b], [second(j) dist], 'shape match');

assert_png (picture, 'the Seattle example');
printf ('the example''s answers are those of the search over all pairs; picture %s\n', picture);
