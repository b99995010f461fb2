% QUORLEX_MP  The matrix profile of a series: every window's k nearest other
% windows outside an exclusion zone, or its k nearest windows of a second
% series; for a self-join also the nearest before the zone and after it.
%
%   P = quorlex_mp(T, m, exclusion, tonormalize)
%   P = quorlex_mp(TA, m, exclusion, tonormalize, TB)
%   P = quorlex_mp(T, m, exclusion, tonormalize, TB, k)
%   [P, L, R] = quorlex_mp(T, m, exclusion, tonormalize, [], k)
%
%   Window i of a series T (counted from 0) is T(i+1:i+m). For every window
%   of T, finds the k windows of T closest to it in Euclidean distance,
%   leaving out the windows j with |i - j| <= exclusion (self-join); with TB,
%   finds for every window of TA the k closest windows of TB, leaving none
%   out (AB-join). TB = [] (any empty double) is a self-join, so that k can
%   be given for one. Returns a matrix of one row per window of T (or TA),
%   numel(T) - m + 1 rows and 2k columns, whose row i is
%   [pos_1 ... pos_k, dist_1 ... dist_k]:
%
%     pos_1..pos_k    the k closest windows, counted from 0, nearest first;
%                     of equally close windows the earlier first
%     dist_1..dist_k  their Euclidean distances (of the z-normalized windows
%                     when tonormalize switches normalization on)
%
%   With k = 1 (the default) a row is [posDB dist]. L and R, of a self-join
%   only, have the same layout and keep to one side of the zone: row i of L
%   holds window i's k nearest among the windows j < i - exclusion, row i of
%   R among the windows j > i + exclusion. P, L and R come from one pass;
%   asking for P alone is the fastest.
%
%   Inputs:
%
%     T, TA, TB    full real double vectors, row or column; TB may be [] for
%                  a self-join
%     m            the window length: a whole number from 1 to the length
%                  of T (and of TA and TB)
%     exclusion    the half-width of the zone left out around each window's
%                  own position (self-join only; any whole number from 0
%                  up, Inf included); [] gives ceil(m/4)
%     tonormalize  0 switches z-normalization of every window ON (zero
%                  mean, unit sample standard deviation, exactly as quorlex
%                  normalizes a row); any other value, OFF
%     k            the places per window: a real numeric or logical scalar
%                  holding a whole number from 1 up; it may exceed the
%                  number of windows (the places beyond get no window)
%     progress     (after k, for quorlex_profile's 'Progress' option) true
%                  or 1: a call that lasts over 2 s prints how far it is
%                  (pairs of windows compared), about once a second; false
%                  or 0, or left out: nothing is printed. P, L and R are
%                  the same.
%
%   The result is, bit for bit, columns 1 to 2k of quorlex_nn with k
%   neighbours on the matrix of windows: with W(i+1,:) = T(i+1:i+m) and
%   r = (0:rows(W)-1)', P is that of
%
%     quorlex_nn(W, W, r - exclusion, r + exclusion + 1, 0, tonormalize)
%
%   L that of the range [r - exclusion, Inf), R that of [-Inf, r + exclusion
%   + 1), and for the AB-join quorlex_nn(WA, WB, NaN, NaN, 0, tonormalize).
%   A place with no window to fill it (all left out, none finite, or fewer
%   windows than k) holds pos 0 and dist 1.3407807929942596e154, the square
%   root of the largest finite double: [0 1.3407807929942596e154] for k = 1.
%   A window that holds NaN or Inf, or a constant window under
%   normalization, is never close to any. The same bits on every build and
%   whatever the number of threads.
%
%   Unlike quorlex_nn, it never makes the matrix of windows: it runs over
%   the diagonals of the distance matrix, updating a dot product along each,
%   with a proven bound on the error of that update, and sums a pair's
%   squared differences one by one, as quorlex_nn does, only where the bound
%   cannot rule the pair out. So it has no operations column: it does not
%   compute the terms a literal scan would, and their count would mean
%   nothing. Memory grows with the length of the series times k only.
%
%   Threads: the work is shared out over the threads the process may run
%   on, at most as many as Octave's nproc (which honours OMP_NUM_THREADS) or
%   MATLAB's maxNumCompThreads gives.
%
%   Motif and discord of a series s, windows of 100. Windows with no
%   neighbour (a NaN in them, a flat stretch under normalization) have the
%   distance 1.34e154, which max would pick as the discord: make them NaN
%   first (min and max pass over NaN).
%
%     P = quorlex_mp(s, 100, [], 0);
%     d = P(:,2);
%     d(d == sqrt(realmax)) = NaN;   % windows with no neighbour
%     [~, motif] = min(d);           % the window closest to another
%     [~, discord] = max(d);         % the window farthest from all others
%     % motif pair: windows motif - 1 and P(motif, 1), counted from 0
%
%   With k places, P(:, 2*k) is each window's distance to its k-th nearest:
%   its largest (after the same masking) is a discord that k - 1 look-alikes
%   elsewhere cannot hide.
%
%   Examples:
%
%     quorlex_mp([1 2 3 1 2 3 9], 3, 0, 1)
%     % [3 0; 0 sqrt(6); 0 sqrt(6); 0 0; 0 sqrt(38)]: windows 0 and 3 are
%     % equal, and the first of equally close windows wins
%
%     [P, L, R] = quorlex_mp([1 2 3 1 2 3 9], 3, 0, 1, [], 2)
%     % P = [3 1 0 sqrt(6); 0 2 sqrt(6) sqrt(6); 0 1 sqrt(6) sqrt(6);
%     %      0 1 0 sqrt(6); 0 3 sqrt(38) sqrt(38)]
%     % L = [0 0 n n; 0 0 sqrt(6) n; 0 1 sqrt(6) sqrt(6); 0 1 0 sqrt(6);
%     %      0 3 sqrt(38) sqrt(38)]
%     % R = [3 1 0 sqrt(6); 2 3 sqrt(6) sqrt(6); 3 4 sqrt(6) sqrt(54);
%     %      4 0 sqrt(38) n; 0 0 n n]
%     % with n = 1.3407807929942596e154: window 0 has nothing before it,
%     % window 4 nothing after it
%
%   Fewer than four inputs give the usage error quorlex_mp:usage,
%   "quorlex_mp <double[] T> <int m> <int exclusion or []> <tonormalize> [<double[] TB or []> [<int k> [<progress>]]] : output-> <double[][] {pos 1..k, dist 1..k} per window of T> [<the same before the zone> [<the same after it>]] (self-join)";
%   inputs beyond the seventh are ignored. Inputs of the wrong kind give an
%   error naming the input, with an identifier quorlex_mp:badT,
%   quorlex_mp:badTB, quorlex_mp:badWindow, quorlex_mp:windowTooLong,
%   quorlex_mp:badExclusion, quorlex_mp:badTonormalize, quorlex_mp:badK
%   ("k must be a whole number from 1 up, but it is ..."),
%   quorlex_mp:badProgress or quorlex_mp:tooLarge; asking an AB-join for L or R gives
%   quorlex_mp:joinHasNoSides; running out of memory gives
%   quorlex_mp:outOfMemory (also, before any work, for a k whose results
%   could not even be counted in memory), a call stopped by Ctrl-C
%   quorlex_mp:interrupted, and a failure inside the search that should
%   never happen quorlex_mp:internal ("the search failed unexpectedly").
%
%   See also quorlex_nn, quorlex.

%!function assert_bits (got, want)
%!  if ! (isequal (size (got), size (want))
%!        && isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')))
%!    error ('got [%s], want [%s]', sprintf (' %.17g', got), sprintf (' %.17g', want));
%!  end
%!endfunction

%!function W = windows_of (T, m)
%!  at = (1:numel (T) - m + 1)' + (0:m - 1);
%!  W = reshape (T(at), size (at));
%!endfunction

%!test
%! % The worked example of the help text.
%! assert_bits (quorlex_mp ([1 2 3 1 2 3 9], 3, 0, 1), [3 0; 0 sqrt(6); 0 sqrt(6); 0 0; 0 sqrt(38)]);

%!test
%! % A self-join is quorlex_nn on the windows, bit for bit, normalized or not,
%! % with the default zone and others.
%! randn ('state', 15);
%! s = cumsum (randn (500, 1));
%! m = 32;
%! W = windows_of (s, m);
%! k = (0:rows (W) - 1)';
%! for zn = [0 1]
%!   for z = {[], 0, 40}
%!     zone = z{1};
%!     if isempty (zone)
%!       zone = ceil (m / 4);
%!     end
%!     R = quorlex_nn (W, W, k - zone, k + zone + 1, 0, zn);
%!     assert_bits (quorlex_mp (s, m, z{1}, zn), R(:,1:2));
%!   end
%! end

%!test
%! % An AB-join is quorlex_nn of the windows of TA against those of TB.
%! randn ('state', 16);
%! a = cumsum (randn (300, 1));
%! b = cumsum (randn (1, 200));
%! R = quorlex_nn (windows_of (a, 20), windows_of (b, 20), NaN, NaN, 0, 0);
%! assert_bits (quorlex_mp (a, 20, [], 0, b), R(:,1:2));

%!test
%! % The surprises the help lists: nothing to compare, windows that never win.
%! nothing = sqrt (realmax);
%! assert_bits (quorlex_mp ([1 2 3 4], 2, Inf, 1), [0 nothing; 0 nothing; 0 nothing]);
%! assert_bits (quorlex_mp ([5 5 5 1 2 3], 3, 0, 0)(1, :), [0 nothing]);
%! assert_bits (quorlex_mp ([1 NaN 3 1 2 3], 2, 0, 1)(1:2, :), [0 nothing; 0 nothing]);

%!test
%! % The second example of the help text: two places, and the sides.
%! n = sqrt (realmax);
%! [P, L, R] = quorlex_mp ([1 2 3 1 2 3 9], 3, 0, 1, [], 2);
%! assert_bits (P, [3 1 0 sqrt(6); 0 2 sqrt(6) sqrt(6); 0 1 sqrt(6) sqrt(6); 0 1 0 sqrt(6); 0 3 sqrt(38) sqrt(38)]);
%! assert_bits (L, [0 0 n n; 0 0 sqrt(6) n; 0 1 sqrt(6) sqrt(6); 0 1 0 sqrt(6); 0 3 sqrt(38) sqrt(38)]);
%! assert_bits (R, [3 1 0 sqrt(6); 2 3 sqrt(6) sqrt(6); 3 4 sqrt(6) sqrt(54); 4 0 sqrt(38) n; 0 0 n n]);

%!test
%! % L and R with one place are quorlex_nn on the windows with their ranges;
%! % P is the nearer of the two, the earlier on a tie.
%! randn ('state', 17);
%! s = cumsum (randn (300, 1));
%! m = 16;  zone = 4;
%! W = windows_of (s, m);
%! r = (0:rows (W) - 1)';
%! [P, L, R] = quorlex_mp (s, m, zone, 0, [], 1);
%! Lnn = quorlex_nn (W, W, r - zone, Inf, 0, 0);
%! Rnn = quorlex_nn (W, W, -Inf, r + zone + 1, 0, 0);
%! assert_bits (L, Lnn(:,1:2));
%! assert_bits (R, Rnn(:,1:2));
%! assert_bits (P, quorlex_mp (s, m, zone, 0));

%!test
%! % The motif and discord recipe passes over windows with no neighbour.
%! s = [sin(0.3 * (1:200)'); NaN; sin(0.3 * (1:100)'); 3 * ones(40, 1); sin(0.3 * (1:60)') + 0.5];
%! P = quorlex_mp (s, 20, [], 0);
%! d = P(:,2);
%! assert (any (d == sqrt (realmax)));
%! d(d == sqrt (realmax)) = NaN;
%! [~, discord] = max (d);
%! assert (all (isfinite (s(discord:discord + 19))) && std (s(discord:discord + 19)) > 0);

%!error id=quorlex_mp:usage quorlex_mp (1, 1, 0)
%!error id=quorlex_mp:badK quorlex_mp ([1 2 3], 2, 0, 0, [], 0)
%!error id=quorlex_mp:badK quorlex_mp ([1 2 3], 2, 0, 0, [], 1.5)
%!error id=quorlex_mp:joinHasNoSides [P, L] = quorlex_mp ([1 2 3], 2, 0, 0, [1 2 3], 1)
%!error id=quorlex_mp:badT quorlex_mp (single ([1 2 3]), 2, 0, 0)
%!error id=quorlex_mp:badWindow quorlex_mp ([1 2 3], 1.5, 0, 0)
%!error id=quorlex_mp:windowTooLong quorlex_mp ([1 2 3], 4, 0, 0)
%!error id=quorlex_mp:badExclusion quorlex_mp ([1 2 3], 2, -1, 0)
%!error id=quorlex_mp:badTB quorlex_mp ([1 2 3], 2, 0, 0, [1 2; 3 4])

%!demo
%! % A day-long rhythm with noise, sampled every 10 minutes for four weeks,
%! % with one disturbed stretch. quorlex_mp gives each window of a day its
%! % nearest other window by shape, windows within a quarter day left out:
%! % the smallest rows are the two most alike days, the largest the window
%! % least like any other, here the disturbance.
%! rand ('state', 7);  randn ('state', 7);
%! per_day = 144;  n = 28 * per_day;  m = per_day;
%! t = (0:n - 1)';
%! T = sin (2 * pi * t / per_day) + 0.5 * sin (4 * pi * t / per_day) + 0.15 * randn (n, 1);
%! T(2300:2360) += linspace (0, 1.5, 61)';
%! P = quorlex_mp (T, m, [], 0);                     % [] : a zone of ceil(m/4); 0: normalized
%! [~, a] = min (P(:,2));
%! b = P(a, 1) + 1;
%! [~, c] = max (P(:,2));
%! printf ('motif: the windows at samples %d and %d, distance %.6g\n', a, b, P(a, 2));
%! printf ('discord: the window at sample %d, distance %.6g to its nearest\n', c, P(c, 2));
%! clf;
%! set (gcf, 'position', [100 100 900 650]);
%! subplot (2, 1, 1);
%! span = @(i) i:i + m - 1;
%! plot (1:n, T, 'color', [0.6 0.6 0.6], span (a), T(span (a)), 'linewidth', 2, ...
%!       span (b), T(span (b)), 'linewidth', 2, span (c), T(span (c)), 'r', 'linewidth', 2);
%! xlim ([1 n]);
%! xlabel ('sample (10 minutes)');
%! title ('four weeks of a daily rhythm with noise, disturbed at samples 2300-2360');
%! legend ('series', 'motif', 'its nearest', 'discord', 'location', 'northeast');
%! subplot (2, 1, 2);
%! plot (1:rows (P), P(:,2), 'color', [0.3 0.3 0.3], [a b], P([a b], 2), 'o', 'linewidth', 2, ...
%!       c, P(c, 2), 'rv', 'linewidth', 2);
%! xlim ([1 n]);
%! ylim ([0.9 * P(a, 2), 1.25 * P(c, 2)]);
%! xlabel ('first sample of the window');
%! ylabel ('distance to the nearest');
%! title (sprintf ('matrix profile (z-normalized), windows of %d, %d either side left out', m, ceil (m / 4)));
%! legend ('matrix profile', 'motif', 'discord', 'location', 'north', 'orientation', 'horizontal');
