function R = profile_band (search, first, count)
% PROFILE_BAND  Rows FIRST .. FIRST + COUNT - 1 (windows counted from 0) of
% quorlex_mp's result for SEARCH (quorlex_mp_submit's), [P] or, when
% search.sides, [P L R], each k-list [pos_1..pos_k dist_1..dist_k]: the
% same bits as those rows of one quorlex_mp call, from quorlex_mp calls on
% pieces of the series, so that memory follows the series' length, never
% windows times m. A window's distances do not depend on the series it sits
% in: each window is normalized on its own values.
  [T, m] = deal (search.T, search.m);
  band = T(first + 1:first + count - 1 + m);
  if ~isempty (search.TB)
    R = quorlex_mp (band, m, [], search.tonormalize, search.TB, search.k);
    return;
  end
  % The band's rows against three pieces: the windows before every row's
  % zone, the windows after it, and a self-join of the windows in between,
  % zone included, of which the band's rows are kept.
  z = search.exclusion;
  windows = numel (T) - m + 1;
  from = max (0, first - z);
  to = min (windows, first + count + z);
  i = first + (0:count - 1)';
  middle = cell (1, 1 + 2 * search.sides);
  [middle{:}] = quorlex_mp (T(from + 1:to - 1 + m), m, z, search.tonormalize, [], search.k);
  middle = cellfun (@(M) M(first - from + (1:count), :), middle, 'UniformOutput', false);
  left = {};
  if from > 0
    left = {piece(quorlex_mp (band, m, [], search.tonormalize, T(1:from - 1 + m), search.k), ...
                  0, true (count, 1), band, search)};
  end
  right = {};
  if to < windows
    right = {piece(quorlex_mp (band, m, [], search.tonormalize, T(to + 1:end), search.k), ...
                   to, true (count, 1), band, search)};
  end
  R = merged ([left, {piece(middle{1}, from, abs (i - from) > z, band, search)}, right], search, i);
  if search.sides
    R = [R, merged([left, {piece(middle{2}, from, from < i - z, band, search)}], search, i), ...
         merged([{piece(middle{3}, from, false (count, 1), band, search)}, right], search, i)];
  end
end

% One piece's k-lists LIST, its windows from START on, in T's count: the
% positions moved on by START, and which places are empty. An empty place
% holds (0, sqrt (realmax)), as does the piece's first window where it is a
% neighbour at that very distance: where ALLOWED says a row may have that
% window, quorlex_mp against it after a window with NaN (which never wins)
% tells the two apart.
function part = piece (list, start, allowed, band, search)
  k = search.k;
  part.distances = list(:, k + 1:end);
  part.empty = list(:, 1:k) == 0 & part.distances == sqrt (realmax);
  part.positions = list(:, 1:k) + start;
  if any (part.empty(:))
    m = search.m;
    probe = quorlex_mp (band, m, [], search.tonormalize, [NaN; search.T(start + (1:m))], 1);
    % Empty places come last: the first such place of these rows is START.
    holds = allowed & probe(:, 1) == 1 & probe(:, 2) == sqrt (realmax) & any (part.empty, 2);
    [~, place] = max (part.empty, [], 2);
    part.empty(sub2ind (size (part.empty), find (holds), place(holds))) = false;
  end
end

% The k nearest of the rows' lists in PARTS (each part's windows before the
% next one's) for the windows I, in quorlex_mp's order: by exact sum of
% squares, then by position. Equal distances from two parts may come from
% different sums (the square root rounds several sums to one distance):
% rows whose first k hold such a tie are taken again by exact_list.
function list = merged (parts, search, i)
  k = search.k;
  parts = [parts{:}];
  positions = [parts.positions];
  distances = [parts.distances];
  empty = [parts.empty];
  key = distances;
  key(empty) = Inf;
  % Octave's sort keeps equal elements in their order: among equal
  % distances, one part's own order, then the earlier part's.
  [key, order] = sort (key, 2);
  count = rows (key);
  sorted = sub2ind (size (order), repmat ((1:count)', 1, columns (order)), order);
  positions = positions(sorted);
  empty = empty(sorted);
  part = repelem (1:numel (parts), k);
  part = part(order);
  unsure = false (count, 1);
  groupPart = part(:, 1);
  groupStart = ones (count, 1);
  for t = 2:columns (key)
    starts = key(:, t) ~= key(:, t - 1);
    groupPart(starts) = part(starts, t);
    groupStart(starts) = t;
    unsure = unsure | (~starts & isfinite (key(:, t)) & part(:, t) ~= groupPart & groupStart <= k);
  end
  positions(empty) = 0;
  key(empty) = sqrt (realmax);
  list = [positions(:, 1:k), key(:, 1:k)];
  for r = find (unsure)'
    list(r, :) = exact_list (search, i(r), positions(r, ~empty(r, :)));
  end
end

% Window I's k nearest among the windows CANDIDATES, from quorlex_nn, which
% orders them exactly as quorlex_mp does, on those windows in their order
% after a row of NaN that never wins, so that a returned position 0 is an
% empty place.
function list = exact_list (search, i, candidates)
  [T, m, k] = deal (search.T, search.m, search.k);
  candidates = unique (candidates);
  W = [NaN(1, m); reshape(T(candidates(:) + (1:m)), numel (candidates), m)];
  list = quorlex_nn (reshape (T(i + (1:m)), 1, m), W, NaN, NaN, 0, search.tonormalize, k);
  list = list(1:2 * k);
  found = list(1:k) > 0;
  list(found) = candidates(list(found));
end
