% Runs the iris k-NN example and checks its neighbours, distances, votes and
% accuracies against a search in plain Octave over the data read here
% independently. Arguments: the examples folder, the folder of the modules
% and the functions on top of them.
[examples, modules] = argv (){:};
addpath (examples);
addpath (modules);
answers = iris_knn ();

% The four numbers of each flower in the file's order, and its species.
text = fileread (fullfile (examples, 'data', 'iris.json'));
numbers = regexp (text, '"(?:sepalLength|sepalWidth|petalLength|petalWidth)": ([0-9.]+)', 'tokens');
features = reshape (cellfun (@(t) sscanf (t{1}, '%f'), numbers), 4, []).';
species = cellfun (@(t) t{1}, regexp (text, '"species": "(\w+)"', 'tokens'), 'UniformOutput', false);
[species, ~, labels] = unique (species(:));
assert_same_bits (answers.features, features, 'the measurements');
assert (isequal (answers.labels, labels) && isequal (answers.species, species), 'the species');

% Squared differences summed in the module's order; each flower left out of
% its own search; sort keeps equal sums in row order, as the module does.
S = zeros (rows (features));
for c = 1:columns (features)
  e = features(:, c) - features(:, c).';
  S = S + e .* e;
end
S(logical (eye (rows (S)))) = Inf;
[sums, order] = sort (S, 2);
k = max (answers.k);
assert_same_bits (answers.idx, order(:, 1:k), 'the neighbours');
assert_same_bits (answers.D, sqrt (sums(:, 1:k)), 'the distances');
accuracy = arrayfun (@(j) mean (mode (labels(order(:, 1:j)), 2) == labels), answers.k);
assert_same_bits (answers.accuracy, accuracy, 'the accuracies');
five = mode (labels(order(:, 1:5)), 2);
assert (isequal (answers.confusion, accumarray ([labels five], 1)), 'the confusion matrix');
printf ('the iris example''s neighbours, distances and votes are the plain search''s\n');
