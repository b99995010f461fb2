% Without a cluster: the bands that quorlex_mp_slurm's tasks compute from
% pieces of the series (private/profile_band.m), one under the other, are
% one local quorlex_mp call bit for bit, and the distance of two windows
% does not depend on the series they sit in, which that rests on.
% Arguments: the package prefix.
[prefix] = argv (){:};
cluster_session (prefix);
functions = fileparts (which ('quorlex_mp_submit'));

randn ('state', 5);
rand ('state', 5);
T = cumsum (randn (170, 1));
T(40:59) = T(5:24);               % exact ties: the earlier window must win
T(100:119) = T(5:24) + 1e-15 * randn (20, 1);   % ties that the last bit decides
T(90) = NaN;
T(130) = -Inf;
T(140:152) = 3;                   % constant: no neighbour under normalization

% A window's distances in a piece of the series are those in the whole:
% the AB-join of piece A against piece B, with every window of B, is each
% row's full list restricted to B's windows, in the same order.
for m = [1 8 21]
  for tonormalize = [0 1]
    n = numel (T) - m + 1;
    whole = quorlex_mp (T, m, [], tonormalize, T, n);
    for trial = 1:6
      a = sort (randi (n, 1, 2)) - 1;
      b = sort (randi (n, 1, 2)) - 1;
      piece = quorlex_mp (T(a(1) + 1:a(2) + m), m, [], tonormalize, T(b(1) + 1:b(2) + m), b(2) - b(1) + 1);
      for r = 1:rows (piece)
        row = whole(a(1) + r, :);
        inB = row(1:n) >= b(1) & row(1:n) <= b(2) & row(n + 1:end) ~= sqrt (realmax);
        expected = [row([inB false(1, n)]) - b(1), row([false(1, n) inB])];
        got = piece(r, :);
        found = got(end / 2 + 1:end) ~= sqrt (realmax);
        got = got([found found]);
        if ~isequal (typecast (got, 'uint64'), typecast (expected, 'uint64'))
          error ('m %d, tonormalize %d: window %d against windows %d..%d differs from the whole series', ...
                 m, tonormalize, a(1) + r - 1, b(1), b(2));
        end
      end
    end
  end
end
printf ('windows in pieces of the series: the same distances, bit for bit\n');

% A band's search as a task makes it.
function search = band_search (T, m, exclusion, tonormalize, TB, k, sides)
  search = struct ('kind', 'mp', 'T', T(:), 'TB', TB(:), 'm', m, 'exclusion', exclusion, ...
                   'tonormalize', tonormalize, 'k', k, 'sides', sides);
end
function R = in_bands (functions, search, edges)
  here = pwd ();
  cd (fullfile (functions, 'private'));
  back = onCleanup (@() cd (here));
  R = [];
  for b = 1:numel (edges) - 1
    R = [R; profile_band(search, edges(b), edges(b + 1) - edges(b))];
  end
end

% m, exclusion, tonormalize, k, TB: zones from none to wider than the
% series, k past the windows, an AB-join.
cases = {
  8, 0, 0, 1, []
  8, 2, 1, 3, []
  21, 6, 0, 1, []
  21, 21, 1, 4, []
  21, 90, 0, 2, []
  10, Inf, 0, 2, []
  1, 0, 1, 2, []
  16, 5, 0, 200, []
  12, 3, 0, 3, cumsum(randn (60, 1))
};
for c = 1:rows (cases)
  [m, exclusion, tonormalize, k, TB] = cases{c, :};
  n = numel (T) - m + 1;
  for sides = [false true]
    if sides && ~isempty (TB)
      continue;
    end
    expected = cell (1, 1 + 2 * sides);
    [expected{:}] = quorlex_mp (T, m, exclusion, tonormalize, TB, k);
    expected = [expected{:}];
    % One band, a band per window, and random cuts.
    cuts = {[0 n], 0:n, [0 sort(randperm (n - 1, 3)) n], [0 sort(randperm (n - 1, 12)) n]};
    for cut = cuts
      R = in_bands (functions, band_search (T, m, exclusion, tonormalize, TB, k, sides), cut{1});
      assert_same_bits (R, expected, sprintf ('m %d, exclusion %g, tonormalize %d, k %d, %d TB values, sides %d, bands from %s', ...
                                              m, exclusion, tonormalize, k, numel (TB), sides, mat2str (cut{1})));
    end
  end
end
printf ('%d profiles in bands of 1, 3, 12 and every window: quorlex_mp''s bits\n', rows (cases));

% Two windows at the same distance from window 5 by different sums of
% squares (the square root rounds both to one double): the later, window
% 10, has the smaller sum and is the nearest, though the earlier, window 0,
% is as near by its distance. In bands of two, window 0 is in the piece
% before the zone and window 10 in the piece after it.
far = 1e6;
T = [1.651592972722763 1.7887233511355132 far far far 0 0 far far far ...
     1.6515929727227623 1.7887233511355136 far]';
[P, L, R] = quorlex_mp (T, 2, 1, 1, [], 2);
if ~(P(6, 1) == 10 && P(6, 2) == 0 && P(6, 3) == P(6, 4))
  error ('the fixture is not a tie of distances that the sums decide: %s', mat2str (P(6, :), 17));
end
banded = in_bands (functions, band_search (T, 2, 1, 1, [], 2, true), 0:2:12);
assert_same_bits (banded, [P L R], 'a tie of distances between pieces, decided by the sums');
printf ('a tie of distances between pieces goes to the smaller sum, as in quorlex_mp\n');

% A neighbour at the distance sqrt (realmax) itself, which an empty place
% also holds: windows 2 and 4 are each other's only neighbours, each the
% first window of a piece (the one after the zone in bands of one window,
% the self-join's in the band of windows 3 and 4).
T = [NaN NaN 0 NaN sqrt(realmax) NaN]';
[P, L, R] = quorlex_mp (T, 1, 1, 1, [], 2);
if ~(P(3, 1) == 4 && P(5, 1) == 2 && P(3, 3) == sqrt (realmax))
  error ('the fixture''s windows 2 and 4 are not neighbours at sqrt (realmax): %s', mat2str (P, 17));
end
for cut = {0:6, [0 3 5 6]}
  assert_same_bits (in_bands (functions, band_search (T, 1, 1, 1, [], 2, true), cut{1}), [P L R], ...
                    sprintf ('a neighbour at sqrt (realmax), bands from %s', mat2str (cut{1})));
end
printf ('a neighbour at the distance of an empty place is told from one\n');
