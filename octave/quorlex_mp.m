% QUORLEX_MP  The matrix profile of a series: every window's nearest other
% window outside an exclusion zone, or its nearest window of a second series.
%
%   P = quorlex_mp(T, m, exclusion, tonormalize)
%   P = quorlex_mp(TA, m, exclusion, tonormalize, TB)
%
%   Window i of a series T (counted from 0) is T(i+1:i+m). For every window
%   of T, finds the window of T closest to it in Euclidean distance, leaving
%   out the windows j with |i - j| <= exclusion (self-join); with TB, finds
%   for every window of TA the closest window of TB, leaving none out
%   (AB-join). Returns a matrix of one row per window of T (or TA),
%   numel(T) - m + 1 rows, whose row i is [posDB dist]:
%
%     posDB  the closest window, counted from 0
%     dist   their Euclidean distance (of the z-normalized windows when
%            tonormalize switches normalization on)
%
%   Inputs:
%
%     T, TA, TB    full real double vectors, row or column
%     m            the window length: a whole number from 1 to the length
%                  of T (and of TA and TB)
%     exclusion    the half-width of the zone left out around each window's
%                  own position (self-join only; any whole number from 0
%                  up, Inf included); [] gives ceil(m/4)
%     tonormalize  0 switches z-normalization of every window ON (zero
%                  mean, unit sample standard deviation, exactly as quorlex
%                  normalizes a row); any other value, OFF
%
%   The result is, bit for bit, columns 1 and 2 of quorlex_nn on the matrix
%   of windows: with W(i+1,:) = T(i+1:i+m) and k = (0:rows(W)-1)',
%
%     quorlex_nn(W, W, k - exclusion, k + exclusion + 1, 0, tonormalize)
%
%   and quorlex_nn(WA, WB, NaN, NaN, 0, tonormalize) for the AB-join: the
%   first of equally close windows wins, and a window with nothing to compare
%   (all left out, or none that is finite) gets [0 1.3407807929942596e154],
%   dist being the square root of the largest finite double. A window that
%   holds NaN or Inf, or a constant window under normalization, is never
%   closest to any. The same bits on every build and whatever the number of
%   threads.
%
%   Unlike quorlex_nn, it never makes the matrix of windows: it runs over
%   the diagonals of the distance matrix, updating a dot product along each,
%   with a proven bound on the error of that update, and sums a pair's
%   squared differences one by one, as quorlex_nn does, only where the bound
%   cannot rule the pair out. So it has no operations column: it does not
%   compute the terms a literal scan would, and their count would mean
%   nothing. Memory grows with the length of the series only.
%
%   Threads: the work is shared out over the threads the process may run
%   on, at most as many as Octave's nproc (which honours OMP_NUM_THREADS) or
%   MATLAB's maxNumCompThreads gives.
%
%   Motif and discord of a series s, windows of 100:
%
%     P = quorlex_mp(s, 100, [], 0);
%     [~, motif] = min(P(:,2));      % the window closest to another
%     [~, discord] = max(P(:,2));    % the window farthest from all others
%     % motif pair: windows motif - 1 and P(motif, 1), counted from 0
%
%   Example:
%
%     quorlex_mp([1 2 3 1 2 3 9], 3, 0, 1)
%     % [3 0; 0 sqrt(6); 0 sqrt(6); 0 0; 0 sqrt(38)]: windows 0 and 3 are
%     % equal, and the first of equally close windows wins
%
%   Fewer than four inputs give the usage error quorlex_mp:usage,
%   "quorlex_mp <double[] T> <int m> <int exclusion or []> <tonormalize> [<double[] TB>] : output-> <double[][] {posDB, dist} per window of T>";
%   inputs beyond the fifth are ignored. Inputs of the wrong kind give an
%   error naming the input, with an identifier quorlex_mp:badT,
%   quorlex_mp:badTB, quorlex_mp:badWindow, quorlex_mp:windowTooLong,
%   quorlex_mp:badExclusion, quorlex_mp:badTonormalize or
%   quorlex_mp:tooLarge; running out of memory gives quorlex_mp:outOfMemory,
%   a call stopped by Ctrl-C quorlex_mp:interrupted, and a failure inside
%   the search that should never happen quorlex_mp:internal ("the search
%   failed unexpectedly").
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

%!error id=quorlex_mp:usage quorlex_mp (1, 1, 0)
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
