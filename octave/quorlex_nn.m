% QUORLEX_NN  Each row's nearest neighbours among the rows of a matrix, a
% range of rows left out per row: leave-one-out search and matrix profiles.
%
%   R = quorlex_nn(X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize)
%   R = quorlex_nn(X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize, k)
%
%   For every row i of X on its own, finds the k rows of DB closest to it
%   in Euclidean distance (k = 1 when it is left out), leaving out the rows
%   j of DB with excludeFrom(i) <= j < excludeTo(i) (rows counted from 0),
%   and returns a size(X, 1)-by-(2k + 1) matrix whose row i is
%   [posDB_1 ... posDB_k dist_1 ... dist_k operations]; for k = 1 that is
%   [posDB dist operations]:
%
%     posDB_p     the p-th nearest row of DB to row i of X, counted from 0
%     dist_p      their Euclidean distance (of the z-normalized rows when
%                 tonormalize switches normalization on); dist_1 <= dist_2 ...
%     operations  squared differences computed for row i
%
%   Inputs:
%
%     X             full real double matrix, one vector per row; its column
%                   count is the dimension
%     DB            full real double matrix with at least as many columns as X
%                   (unless it has no rows); only its first size(X, 2)
%                   columns are used. X may be DB itself.
%     excludeFrom,  where each row's left-out range starts and ends: a real
%     excludeTo     numeric or logical scalar (the same for every row) or a
%                   real double vector, row or column, with one value per row
%                   of X. An empty range (excludeFrom >= excludeTo) or a NaN
%                   leaves nothing out; the range may reach past either end
%                   of DB.
%     earlyAbandon  0 switches early abandoning ON; any other value, OFF
%     tonormalize   0 switches z-normalization of every row (zero mean, unit
%                   sample standard deviation, on copies) ON; any other
%                   value, OFF
%     k             how many nearest rows: a real numeric or logical scalar
%                   holding a whole number from 1 up; it may exceed the rows
%                   of DB
%     progress      (after k, for quorlex_knn's 'Progress' option) true or
%                   1: a call that lasts over 2 s prints how far it is
%                   (pairs of rows compared), about once a second; false or
%                   0, or left out: nothing is printed. R is the same.
%
%   For k = 1, row i of R is, bit for bit, what quorlex gives for X(i,:)
%   alone with the same range left out: DB scanned in order, the first of
%   equally close rows wins, early abandoning changes only operations. For
%   a one-row range [j, j+1) it is rows 2 to 4 of quorlex(X(i,:), DB, j,
%   earlyAbandon, tonormalize). A row with nothing to compare (DB has no
%   rows, or all are left out) gets [0 1.3407807929942596e154 0], dist
%   being the square root of the largest finite double, where its search
%   starts; a row none of whose pairs has a finite distance (NaN, or
%   squares that overflow to Inf, in every pair) gets
%   [0 1.3407807929942596e154 operations].
%
%   For k > 1 the scan is the same with the k-th best distance in place of
%   the best: it stays the largest finite double until k rows are in, so
%   early abandoning saves less at first. The k nearest come nearest first,
%   of equally close rows the earlier first (a row that only ties the k-th
%   place stays out); where fewer than k rows can be compared, or fewer than
%   k have a finite distance, the places left get posDB 0 and dist
%   1.3407807929942596e154. dist_1 and posDB_1 are k = 1's; operations is
%   not. The result is the same, bit for bit, on every build and whatever
%   the number of threads.
%
%   Threads: the rows of X are shared out over the threads the process may
%   run on, at most as many as Octave's nproc (which honours
%   OMP_NUM_THREADS) or MATLAB's maxNumCompThreads gives.
%
%   Leave-one-out classification of the rows of D with labels y (a
%   column), by the nearest and by a vote of the 5 nearest:
%
%     n = rows(D);
%     R = quorlex_nn(D, D, 0:n-1, 1:n, 0, 1);   % row i leaves itself out
%     accuracy = mean(y(R(:,1) + 1) == y)
%     R5 = quorlex_nn(D, D, 0:n-1, 1:n, 0, 1, 5);
%     accuracy5 = mean(mode(y(R5(:,1:5) + 1), 2) == y)
%
%   Matrix profile of a series s, windows of length m, an exclusion zone of
%   z windows on either side of each window's own:
%
%     W = hankel(s(1:m), s(m:end)).';           % one window per row
%     j = (0:rows(W)-1)';
%     P = quorlex_nn(W, W, j - z, j + z + 1, 0, 0);
%     d = P(:,2);
%     d(d == sqrt(realmax)) = NaN;              % windows without a neighbour
%     [~, motif] = min(d);                      % window closest to another
%     [~, discord] = max(d);                    % window farthest from all others
%     % motif pair: windows motif - 1 and P(motif, 1), counted from 0
%
%   The NaN matters: a window holding a gap (NaN) or lying on a flat
%   stretch (its standard deviation 0) normalizes to NaN and has no
%   neighbour, and nor has one whose every other window is left out; its
%   dist is 1.3407807929942596e154, which max(P(:,2)) would pick as the
%   discord. min and max skip NaN. (Normalized windows of length m lie at
%   most about 2*sqrt(m) apart.)
%
%   Things that surprise (none of them is an error):
%
%     - Rows count from 0, in the bounds and in posDB (the neighbour of row
%       i is DB(R(i,1) + 1, :)), and the range is half-open:
%       excludeFrom = 1, excludeTo = 2 leaves out DB's second row only, and
%       excludeFrom = excludeTo leaves out nothing. Bounds are compared as
%       they are: [0.5, 1.5) leaves out row 1.
%     - A scalar bound is the same for every row: quorlex_nn (D, D, 0, 1,
%       0, 1) leaves row 0 out of every row's search, and every other row
%       finds itself at distance 0. NaN or an empty range (such as -1, -1)
%       leaves nothing out, so with X = DB each row finds itself too. Leave-one-out needs
%       one bound per row: quorlex_nn (D, D, (0:n-1)', (1:n)', 0, 1).
%     - true (or 1) switches early abandoning or normalization OFF; 0 or
%       false switches it ON.
%     - Under normalization a constant row, or a row holding NaN or an
%       infinity, becomes NaN and never matches: as a row of X it gets
%       [0 1.3407807929942596e154 operations], as a row of DB it is nobody's
%       neighbour.
%     - A column vector X is that many rows of dimension 1: quorlex_nn ([1;
%       2; 3], [2.5; 10], -1, -1, 0, 1) gives each number its nearest.
%       Under normalization such rows become 0 or -0 (NaN when they are 0),
%       so every distance is 0 and the first row of DB that is not 0 wins.
%     - A scalar bound of any real class is read by its value (int8 (2),
%       true as 1), but a vector of bounds must be double: int32 (k),
%       single (k) or a logical vector give quorlex_nn:badExcludeFrom (or
%       quorlex_nn:badExcludeTo); pass double (k).
%     - There is one output: [R, s] = quorlex_nn (...) gives Octave's own
%       error "element number 2 undefined in return list".
%
%   Example:
%
%     X  = [0 0 0; 1 1 1];
%     DB = [1 1 1; 2 0 0; 0 0 0.5];
%     quorlex_nn(X, DB, -1, -1, 0, 1)       % returns [2 0.5 7; 0 0 5]
%     quorlex_nn(X, DB, [2; 0], [3; 1], 0, 1) % [0 sqrt(3) 4; 2 1.5 6]: each leaves its own row out
%     quorlex_nn(X, DB, -1, -1, 0, 1, 2)    % [2 0 0.5 sqrt(3) 9; 0 2 0 1.5 9]: the 2 nearest
%
%   Fewer than six inputs give the usage error quorlex_nn:usage,
%   "quorlex_nn <double[][] X> <double[][] DB> <double[] excludeFrom> <double[] excludeTo> <int earlyAbandon> <tonormalize> [<k> [<progress>]] : output-> <double[][] {posDB_1..posDB_k, dist_1..dist_k, operations} per row of X>";
%   inputs beyond the eighth are ignored. Inputs of the wrong kind or shape
%   give an error naming the input, with an identifier quorlex_nn:badX,
%   quorlex_nn:badDB, quorlex_nn:narrowDB, quorlex_nn:tooLarge,
%   quorlex_nn:badExcludeFrom, quorlex_nn:badExcludeTo,
%   quorlex_nn:badEarlyAbandon, quorlex_nn:badTonormalize, quorlex_nn:badK
%   ("k must be a whole number from 1 up, but it is 0.5") or
%   quorlex_nn:badProgress. Running out of
%   memory gives quorlex_nn:outOfMemory: for the result itself ("not
%   enough memory for the 20000-by-21 result (3360000 bytes)") before any
%   work, as the call asks first for room for the result twice (Octave
%   copies it when the call returns), and for the search's own memory
%   while it runs. A call stopped by Ctrl-C gives quorlex_nn:interrupted,
%   and a failure inside the search that should never happen
%   quorlex_nn:internal ("the search failed unexpectedly").
%
%   In Octave, test quorlex_nn checks the module against these examples and
%   a search in plain Octave; demo quorlex_nn draws the matrix profile of a
%   random walk with a pattern planted twice, its motif and its discord.
%
%   See also quorlex.

% `test quorlex_nn` runs the blocks below, `demo quorlex_nn` the last one.
% Results are compared as bit patterns: the module promises exact doubles.

%!function assert_bits (got, want)
%!  if ! (isequal (size (got), size (want))
%!        && isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')))
%!    error ('got [%s], want [%s]', sprintf (' %.17g', got), sprintf (' %.17g', want));
%!  end
%!endfunction

%!function [pos, dist] = nearest_in_plain_octave (X, DB, from, to)
%!  % Squared distances summed term by term in order, as the module sums
%!  % them; the left-out rows never win; the first of equal rows wins.
%!  S = zeros (rows (X), rows (DB));
%!  for k = 1:columns (X)
%!    e = X(:,k) - DB(:,k).';
%!    S = S + e .* e;
%!  end
%!  j = 0:rows (DB) - 1;
%!  S(from(:) <= j & j < to(:)) = Inf;
%!  [best, at] = min (S, [], 2);
%!  pos = at - 1;
%!  dist = sqrt (best);
%!endfunction

%!test
%! % The worked examples of the help text; 0.5, 1.5 and sqrt (3) are exact.
%! X = [0 0 0; 1 1 1];
%! DB = [1 1 1; 2 0 0; 0 0 0.5];
%! assert_bits (quorlex_nn (X, DB, -1, -1, 0, 1), [2 0.5 7; 0 0 5]);
%! assert_bits (quorlex_nn (X, DB, -1, -1, 1, 1), [2 0.5 9; 0 0 9]);
%! assert_bits (quorlex_nn (X, DB, [2; 0], [3; 1], 0, 1), [0 sqrt(3) 4; 2 1.5 6]);
%! assert_bits (quorlex_nn (X, DB, -1, -1, 0, 1, 2), [2 0 0.5 sqrt(3) 9; 0 2 0 1.5 9]);
%! assert_bits (quorlex_nn (X, DB, -1, -1, 0, 1, 1), quorlex_nn (X, DB, -1, -1, 0, 1));

%!test
%! % Leave-one-out over random walks: each row's nearest other row and its
%! % distance as a search in plain Octave finds them, with early abandoning
%! % on and off; off, every other row is computed whole.
%! randn ('state', 7);
%! D = cumsum (randn (120, 24), 2);
%! n = rows (D);
%! [pos, dist] = nearest_in_plain_octave (D, D, 0:n-1, 1:n);
%! on = quorlex_nn (D, D, 0:n-1, 1:n, 0, 1);
%! off = quorlex_nn (D, D, (0:n-1)', (1:n)', 1, 1);
%! assert_bits (on(:,1:2), [pos dist]);
%! assert_bits (off(:,1:2), [pos dist]);
%! assert (off(:,3), repmat ((n - 1) * columns (D), n, 1));
%! assert (all (on(:,3) <= off(:,3)) && sum (on(:,3)) < sum (off(:,3)));

%!test
%! % A matrix profile with an exclusion zone: its smallest row (the motif)
%! % and its largest (the discord) as the plain search finds them; and each
%! % row is quorlex's for that window alone with the same rows left out.
%! randn ('state', 9);
%! s = cumsum (randn (400, 1));
%! m = 20;  z = 5;
%! W = s((1:numel (s) - m + 1)' + (0:m - 1));
%! k = (0:rows (W) - 1)';
%! P = quorlex_nn (W, W, k - z, k + z + 1, 0, 1);
%! [pos, dist] = nearest_in_plain_octave (W, W, k - z, k + z + 1);
%! assert_bits (P(:,1:2), [pos dist]);
%! [~, motif] = min (P(:,2));
%! [~, discord] = max (P(:,2));
%! assert (abs (P(motif, 1) - (motif - 1)) > z);
%! for i = [motif discord]
%!   keep = abs ((0:rows (W) - 1) - (i - 1)) > z;
%!   r = quorlex (W(i,:), W(keep,:), -1, 0, 1);
%!   rows_kept = find (keep) - 1;
%!   assert_bits (P(i,:), [rows_kept(r(2) + 1), r(3), r(4)]);
%! end

%!test
%! % A one-row range is quorlex's indX, bit for bit, normalized or not.
%! randn ('state', 11);
%! X = randn (6, 5);
%! DB = randn (9, 5);
%! for zn = [0 1]
%!   R = quorlex_nn (X, DB, (0:5)', (1:6)', 0, zn);
%!   for i = 1:rows (X)
%!     r = quorlex (X(i,:), DB, i - 1, 0, zn);
%!     assert_bits (R(i,:), r(2:4).');
%!   end
%! end

%!test
%! % The surprises the help lists.
%! nothing = sqrt (realmax);
%! DB = [1 1 1; 2 0 0; 0 0 0.5];
%! assert_bits (quorlex_nn ([0 0 0; 1 1 1], DB, -Inf, Inf, 0, 1), [0 nothing 0; 0 nothing 0]);
%! assert_bits (quorlex_nn ([0 0 0], zeros (0, 3), 0, 1, 0, 1), [0 nothing 0]);
%! assert_bits (quorlex_nn (zeros (0, 3), DB, [], [], 0, 1), zeros (0, 3));
%! assert_bits (quorlex_nn ([0 0 0], DB, NaN, 3, 0, 1), [2 0.5 7]);
%! assert_bits (quorlex_nn ([0 0 0; 0 0 0], DB, 2, [3 3], 0, 1), quorlex_nn ([0 0 0; 0 0 0], DB, [2 2], 3, 0, 1));
%! assert_bits (quorlex_nn ([0 0 0], DB, int8 (2), true, 0, 1), [2 0.5 7]);
%! X = [0 0 0; 1 1 1];
%! assert_bits (quorlex_nn (X, DB, single (2), uint16 (3), 0, 1), quorlex_nn (X, DB, 2, 3, 0, 1));
%! % Half-open ranges from 0, compared as they are.
%! assert_bits (quorlex_nn (X, DB, 1, 2, 0, 1), [2 0.5 6; 0 0 4]);
%! assert_bits (quorlex_nn (X, DB, 0.5, 1.5, 0, 1), [2 0.5 6; 0 0 4]);
%! assert_bits (quorlex_nn (X, DB, 2, 2, 0, 1), quorlex_nn (X, DB, -1, -1, 0, 1));
%! % A scalar range is every row's; nothing left out, each row finds itself.
%! assert_bits (quorlex_nn (DB, DB, 0, 1, 0, 1)(2:3,1:2), [1 0; 2 0]);
%! assert_bits (quorlex_nn (DB, DB, -1, -1, 0, 1)(:,1:2), [0 0; 1 0; 2 0]);
%! assert_bits (quorlex_nn (DB, DB, NaN, NaN, 0, 1)(:,1:2), [0 0; 1 0; 2 0]);
%! % true switches off.
%! assert_bits (quorlex_nn ([0 0 0], DB, -1, -1, true, 1), [2 0.5 9]);
%! assert_bits (quorlex_nn ([0 0 0], DB, -1, -1, 0, true), [2 0.5 7]);
%! % Under normalization constant rows never match, as X (every term is
%! % computed: NaN never abandons) and as DB ([2 3 4] normalizes to [1 2 3]'s
%! % -1 0 1).
%! assert_bits (quorlex_nn ([5 5 5], DB, -1, -1, 0, 0), [0 nothing 9]);
%! % No pair has a finite distance: the squares overflow to Inf, which
%! % is above the starting best, so each pair stops after its first term.
%! assert_bits (quorlex_nn ([1e200 0], [-1e200 0; 0 1e200], -1, -1, 0, 1), [0 nothing 2]);
%! assert_bits (quorlex_nn ([2 3 4], [5 5 5; 1 2 3], -1, -1, 0, 0), [1 0 6]);
%! % Column vectors are rows of dimension 1, normalized to 0, -0 or NaN.
%! assert_bits (quorlex_nn ([1; 2; 3], [2.5; 10], -1, -1, 0, 1), [0 1.5 2; 0 0.5 2; 0 0.5 2]);
%! assert_bits (quorlex_nn ([3; -2; 0], [0; 7; 100], -1, -1, 0, 0), [1 0 3; 1 0 3; 0 nothing 3]);

%!error id=quorlex_nn:usage quorlex_nn (1, 2, 3, 4, 5)
%!error id=quorlex_nn:badExcludeFrom quorlex_nn ([0 0; 1 1], [1 1], [0 1 2], 1, 0, 1)
%!error id=quorlex_nn:badExcludeTo quorlex_nn ([0 0; 1 1], [1 1], 0, int32 ([1 2]), 0, 1)
%!error id=quorlex_nn:narrowDB quorlex_nn ([0 0 0], [1 1], -1, -1, 0, 1)
%!error id=quorlex_nn:badExcludeFrom quorlex_nn ([0 0; 1 1], [1 1], single ([0 1]), 1, 0, 1)
%!error id=quorlex_nn:badExcludeTo quorlex_nn ([0 0; 1 1], [1 1], 0, [true false], 0, 1)
%!error id=quorlex_nn:badK quorlex_nn ([0 0; 1 1], [1 1], 0, 1, 0, 1, 0)
%!error id=quorlex_nn:badK quorlex_nn ([0 0; 1 1], [1 1], 0, 1, 0, 1, 2.5)
%!error <element number 2 undefined> [R, s] = quorlex_nn ([0 0 0], [1 1 1], -1, -1, 0, 1);

%!demo
%! % A random walk with one pattern of 64 steps planted twice, the second
%! % time 1.5 times as large and with noise. Every 64-step window is a row;
%! % one call gives each window its nearest by shape (z-normalized), the
%! % windows within 32 steps of it left out so that it does not match its
%! % own overlapping neighbours: the matrix profile. Its smallest rows are
%! % the motif, the planted pair; its largest the discord, the window least
%! % like any other.
%! randn ('state', 4);
%! n = 3000;  m = 64;  z = m / 2;
%! steps = randn (n, 1);
%! pattern = randn (m, 1);
%! steps(601:600 + m) = pattern;
%! steps(2101:2100 + m) = 1.5 * pattern + 0.2 * randn (m, 1);
%! s = cumsum (steps);
%! W = s((1:n - m + 1)' + (0:m - 1));
%! k = (0:rows (W) - 1)';
%! P = quorlex_nn (W, W, k - z, k + z + 1, 0, 0);    % 0, 0: early abandoning and normalization on
%! [~, a] = min (P(:,2));
%! b = P(a, 1) + 1;                                  % the windows' first steps
%! [~, c] = max (P(:,2));
%! compared = rows (W) - (min (k + z + 1, rows (W)) - max (k - z, 0));
%! all_terms = sum (compared) * m;
%! printf ('motif: the windows at steps %d and %d, distance %.6g\n', a, b, P(a, 2));
%! printf ('discord: the window at step %d, distance %.6g to its nearest\n', c, P(c, 2));
%! printf ('early abandoning computed %d of %d squared differences (%.1f%%)\n', ...
%!         sum (P(:,3)), all_terms, 100 * sum (P(:,3)) / all_terms);
%! clf;
%! set (gcf, 'position', [100 100 900 650]);
%! subplot (2, 1, 1);
%! span = @(i) i:i + m - 1;
%! plot (1:n, s, 'color', [0.6 0.6 0.6], span (a), s(span (a)), 'linewidth', 2, ...
%!       span (b), s(span (b)), 'linewidth', 2, span (c), s(span (c)), 'r', 'linewidth', 2);
%! xlim ([1 n]);
%! xlabel ('step');
%! title (sprintf ('a random walk of %d steps, a pattern of %d planted at steps 601 and 2101', n, m));
%! legend ('random walk', sprintf ('motif: steps %d-%d', a, a + m - 1), ...
%!         sprintf ('and steps %d-%d', b, b + m - 1), sprintf ('discord: steps %d-%d', c, c + m - 1), ...
%!         'location', 'northeast');
%! subplot (2, 1, 2);
%! plot (1:rows (W), P(:,2), 'color', [0.3 0.3 0.3], [a b], P([a b], 2), 'o', 'linewidth', 2, ...
%!       c, P(c, 2), 'rv', 'linewidth', 2);
%! xlim ([1 n]);
%! ylim ([0 1.3 * P(c, 2)]);
%! xlabel ('first step of the window');
%! ylabel ('distance to the nearest');
%! title (sprintf ('matrix profile (z-normalized), %d windows either side left out', z));
%! legend ('matrix profile', 'motif', 'discord', 'location', 'north', 'orientation', 'horizontal');
