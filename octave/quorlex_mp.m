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
%   Fewer than four inputs give the usage error
%   "quorlex_mp <double[] T> <int m> <int exclusion or []> <tonormalize> [<double[] TB>] : output-> <double[][] {posDB, dist} per window of T>";
%   inputs beyond the fifth are ignored. Inputs of the wrong kind give an
%   error naming the input, with an identifier quorlex_mp:badT,
%   quorlex_mp:badTB, quorlex_mp:badWindow, quorlex_mp:windowTooLong,
%   quorlex_mp:badExclusion, quorlex_mp:badTonormalize or
%   quorlex_mp:tooLarge; running out of memory gives quorlex_mp:outOfMemory,
%   and a call stopped by Ctrl-C quorlex_mp:interrupted.
%
%   See also quorlex_nn, quorlex.
