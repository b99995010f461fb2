function [positions, distances] = from_building_block(R, k)
  % FROM_BUILDING_BLOCK  What quorlex_knn and quorlex_profile must make of a
  % building block's columns [pos_1..pos_k dist_1..dist_k] (from 0): the
  % positions plus 1, and NaN in both where the block found no neighbour
  % (position 0 at the distance its search starts from, sqrt(realmax)).
  positions = R(:, 1:k) + 1;
  distances = R(:, k + 1:2 * k);
  none = positions == 1 & distances == 1.3407807929942596e154;
  positions(none) = NaN;
  distances(none) = NaN;
end
