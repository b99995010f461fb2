function answers = iris_knn ()
% IRIS_KNN  Classifying iris flowers by a vote of their k nearest, each
% flower leaving itself out.
%
%   iris_knn () reads Fisher's iris measurements (examples/data/iris.json:
%   150 flowers, 50 of each of three species, four lengths in centimetres
%   each) and classifies every flower by the species most common among its
%   k nearest other flowers, for k = 1, 3, 5, ..., 15: one quorlex_knn call
%   per k, 'LeaveOneOut' keeping each flower out of its own vote. It prints
%   the share of flowers whose species the vote gets right for each k, and
%   for k = 5 which species are taken for which.
%
%   ANSWERS = iris_knn () also returns:
%     ANSWERS.features   the 150-by-4 measurements, one flower a row
%     ANSWERS.labels     each flower's species, a number: 1 setosa,
%                        2 versicolor, 3 virginica (ANSWERS.species)
%     ANSWERS.k          the k tried
%     ANSWERS.accuracy   the share right for each k
%     ANSWERS.idx, ANSWERS.D   quorlex_knn's neighbours and distances for the
%                        largest k (the columns for a smaller k are its first)
%     ANSWERS.confusion  for k = 5, row a species, column the species voted
%
%   A tie in a vote goes to the species that comes first in the list above
%   (mode's rule). quorlex_knn must be on the path.

  text = fileread (fullfile (fileparts (mfilename ('fullpath')), 'data', 'iris.json'));
  flowers = jsondecode (text);
  features = [[flowers.sepalLength]', [flowers.sepalWidth]', [flowers.petalLength]', [flowers.petalWidth]'];
  [species, ~, labels] = unique ({flowers.species}');
  fprintf ('Iris: %d flowers of %d species, %d measurements each.\n', size (features, 1), ...
           numel (species), size (features, 2));

  ks = 1:2:15;
  [idx, D] = quorlex_knn (features, features, max (ks), 'LeaveOneOut', true);
  accuracy = zeros (size (ks));
  for t = 1:numel (ks)
    % The k nearest of the largest k are its first k columns.
    predicted = mode (labels(idx(:, 1:ks(t))), 2);
    accuracy(t) = mean (predicted == labels);
    fprintf ('  k = %2d: %5.1f%% right (leave-one-out)\n', ks(t), 100 * accuracy(t));
  end

  five = mode (labels(idx(:, 1:5)), 2);
  confusion = accumarray ([labels, five], 1, [numel(species), numel(species)]);
  fprintf ('\nWith k = 5, rows the species, columns the species voted:\n%12s', '');
  fprintf (' %11s', species{:});
  fprintf ('\n');
  for s = 1:numel (species)
    fprintf ('%12s', species{s});
    fprintf (' %11d', confusion(s, :));
    fprintf ('\n');
  end

  answers = struct ('features', features, 'labels', labels, 'species', {species}, 'k', ks, ...
                    'accuracy', accuracy, 'idx', idx, 'D', D, 'confusion', confusion);
end
