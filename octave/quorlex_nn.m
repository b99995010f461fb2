% QUORLEX_NN  Each row's nearest neighbour among the rows of a matrix, a range
% of rows left out per row: leave-one-out search and matrix profiles.
%
%   R = quorlex_nn(X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize)
%
%   For every row i of X on its own, finds the row of DB closest to it in
%   Euclidean distance, leaving out the rows j of DB with
%   excludeFrom(i) <= j < excludeTo(i) (rows counted from 0), and returns a
%   size(X, 1)-by-3 matrix whose row i is [posDB dist operations]:
%
%     posDB       row of DB closest to row i of X, counted from 0
%     dist        their Euclidean distance (of the z-normalized rows when
%                 tonormalize switches normalization on)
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
%
%   Row i of R is, bit for bit, what quorlex gives for X(i,:) alone with the
%   same range left out: DB scanned in order, the first of equally close rows
%   wins, early abandoning changes only operations. For a one-row range
%   [k, k+1) it is rows 2 to 4 of quorlex(X(i,:), DB, k, earlyAbandon,
%   tonormalize). A row with nothing to compare (DB has no rows, or all are
%   left out) gets [0 1.3407807929942596e154 0], dist being the square root
%   of the largest finite double. The result is the same, bit for bit, on
%   every build and whatever the number of threads.
%
%   Threads: the rows of X are shared out over the threads the process may
%   run on, at most as many as Octave's nproc (which honours
%   OMP_NUM_THREADS) or MATLAB's maxNumCompThreads gives.
%
%   Leave-one-out classification of the rows of D with labels y:
%
%     n = rows(D);
%     R = quorlex_nn(D, D, 0:n-1, 1:n, 0, 1);   % row i leaves itself out
%     accuracy = mean(y(R(:,1) + 1) == y)
%
%   Matrix profile of a series s, windows of length m, an exclusion zone of
%   z windows on either side of each window's own:
%
%     W = hankel(s(1:m), s(m:end)).';           % one window per row
%     k = (0:rows(W)-1)';
%     P = quorlex_nn(W, W, k - z, k + z + 1, 0, 0);
%     [~, motif] = min(P(:,2));                 % window closest to another
%     [~, discord] = max(P(:,2));               % window farthest from all others
%     % motif pair: windows motif - 1 and P(motif, 1), counted from 0
%
%   Example:
%
%     X  = [0 0 0; 1 1 1];
%     DB = [1 1 1; 2 0 0; 0 0 0.5];
%     quorlex_nn(X, DB, -1, -1, 0, 1)       % returns [2 0.5 7; 0 0 5]
%     quorlex_nn(X, DB, [2; 0], [3; 1], 0, 1) % [0 sqrt(3) 4; 2 1.5 6]: each leaves its own row out
%
%   Fewer than six inputs give the usage error
%   "quorlex_nn <double[][] X> <double[][] DB> <double[] excludeFrom> <double[] excludeTo> <int earlyAbandon> <tonormalize> : output-> <double[][] {posDB, dist, operations} per row of X>";
%   inputs beyond the sixth are ignored. Inputs of the wrong kind or shape
%   give an error naming the input, with an identifier quorlex_nn:badX,
%   quorlex_nn:badDB, quorlex_nn:narrowDB, quorlex_nn:tooLarge,
%   quorlex_nn:badExcludeFrom, quorlex_nn:badExcludeTo,
%   quorlex_nn:badEarlyAbandon or quorlex_nn:badTonormalize; running out of
%   memory gives quorlex_nn:outOfMemory, and a call stopped by Ctrl-C
%   quorlex_nn:interrupted.
%
%   In Octave, test quorlex_nn checks the module against these examples and
%   a search in plain Octave.
%
%   See also quorlex.

% `test quorlex_nn` runs the blocks below. Results are compared as bit
% patterns: the module promises exact doubles.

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

%!error id=quorlex_nn:usage quorlex_nn (1, 2, 3, 4, 5)
%!error id=quorlex_nn:badExcludeFrom quorlex_nn ([0 0; 1 1], [1 1], [0 1 2], 1, 0, 1)
%!error id=quorlex_nn:badExcludeTo quorlex_nn ([0 0; 1 1], [1 1], 0, int32 ([1 2]), 0, 1)
%!error id=quorlex_nn:narrowDB quorlex_nn ([0 0 0], [1 1], -1, -1, 0, 1)
