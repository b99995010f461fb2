% Runs the Seattle example and checks its answers against a search over all
% pairs written here in plain Octave, with the same operations in the same
% order, so distances must match bit for bit; and checks that it wrote a PNG.
% Arguments: the examples folder, the folder of the module, the picture.
[examples, module, picture] = argv (){:};
addpath (examples);
addpath (module);
if exist (picture, 'file')
  delete (picture);
end
answers = seattle_temperatures (picture);

% The data read independently: one row a day, one column an hour.
fid = fopen (fullfile (examples, 'data', 'seattle-temps.csv'));
c = textscan (fid, '%s %f', 'Delimiter', ',', 'HeaderLines', 1);
fclose (fid);
when = datevec (c{1}, 'yyyy/mm/dd HH:MM');
day = datenum (when(:,1:3)) - datenum (when(1,1:3)) + 1;
T = NaN (365, 24);
T(sub2ind (size (T), day, when(:,4) + 1)) = c{2};

% z-normalized rows, summing over the hours in order as quorlex does.
n = columns (T);
s = zeros (rows (T), 1);
for k = 1:n
  s = s + T(:,k);
end
m = s / n;
q = zeros (rows (T), 1);
for k = 1:n
  d = T(:,k) - m;
  q = q + d .* d;
end
Z = (T - m) ./ sqrt (q / (n - 1));

function S = squared_distances (A, B)
  % S(i,j): the squared distance of row i of A and row j of B, terms in order.
  S = zeros (rows (A), rows (B));
  for k = 1:columns (A)
    d = A(:,k) - B(:,k).';
    S = S + d .* d;
  end
end

function [i, j, dist] = first_smallest (S)
  % The first smallest entry, rows before columns, as quorlex scans; NaN never wins.
  S(isnan (S)) = Inf;
  [best, at] = min (reshape (S.', 1, []));
  [j, i] = ind2sub (fliplr (size (S)), at);
  dist = sqrt (best);
end

function check (what, got, want)
  if ! isequal (got, want)
    error ('%s: the example says %s, all pairs say %s', what, mat2str (got, 17), mat2str (want, 17));
  end
end

S = squared_distances (Z, Z);
S(logical (eye (rows (S)))) = Inf;
[i, j, dist] = first_smallest (S);
check ('most similar shape', [answers.shape_pair answers.shape_dist], [i j dist]);

second = (datenum (2010, 7, 1) - datenum (2010, 1, 1) + 1):365;
chosen = datenum (2010, 4, 15) - datenum (2010, 1, 1) + 1;
check ('chosen day', answers.chosen, chosen);
[~, j, dist] = first_smallest (squared_distances (T(chosen,:), T(second,:)));
check ('raw match', [answers.raw_match answers.raw_dist], [second(j) dist]);
[~, j, dist] = first_smallest (squared_distances (Z(chosen,:), Z(second,:)));
check ('shape match', [answers.shape_match answers.shape_dist_b], [second(j) dist]);

assert_png (picture, 'the Seattle example');
printf ('the example''s answers are those of the search over all pairs; picture %s\n', picture);
