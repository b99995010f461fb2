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

function check (what, got, want)
  % Bit for bit: the same shape and the same 64-bit patterns.
  if ! (isequal (size (got), size (want)) && isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')))
    error ('%s: the example says %s, the search here says %s', what, mat2str (got, 17), mat2str (want, 17));
  end
end

S = squared_distances (Z, Z);
S(logical (eye (rows (S)))) = Inf;
[i, j, dist] = first_smallest (S);
check ('most similar shape', [answers.shape_pair answers.shape_dist], [i j dist]);

% The loop that the example's one call replaces: each complete day against
% the whole year with indX leaving that day out, the first smallest kept.
best = [Inf 0 0];
for d = find (all (! isnan (T), 2))'
  r = quorlex (T(d,:), T, d - 1, 0, 0);
  if r(3) < best(1)
    best = [r(3) d r(2) + 1];
  end
end
check ('most similar shape, loop of quorlex calls', ...
       [answers.shape_pair answers.shape_dist], best([2 3 1]));

second = (datenum (2010, 7, 1) - datenum (2010, 1, 1) + 1):365;
chosen = datenum (2010, 4, 15) - datenum (2010, 1, 1) + 1;
check ('chosen day', answers.chosen, chosen);
[~, j, dist] = first_smallest (squared_distances (T(chosen,:), T(second,:)));
check ('raw match', [answers.raw_match answers.raw_dist], [second(j) dist]);
[~, j, dist] = first_smallest (squared_distances (Z(chosen,:), Z(second,:)));
check ('shape match', [answers.shape_match answers.shape_dist_b], [second(j) dist]);

assert_png (picture, 'the Seattle example');
printf ('the example''s answers are those of the search over all pairs; picture %s\n', picture);
