function [positions, distances] = neighbours_from (R, k)
% NEIGHBOURS_FROM  A building block's columns [pos_1..pos_k dist_1..dist_k]
% of R (rows counted from 0) as positions counted from 1 and distances, both
% NaN where there is no neighbour: the blocks mark that place with position
% 0 and sqrt (realmax), the best their search starts from.
  positions = R(:, 1:k) + 1;
  distances = R(:, k + 1:2 * k);
  none = R(:, 1:k) == 0 & distances == sqrt (realmax);
  positions(none) = NaN;
  distances(none) = NaN;
end
