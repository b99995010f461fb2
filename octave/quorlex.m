% QUORLEX  Closest pair of rows between two matrices, with early abandoning.
%
%   R = quorlex(X, DB, indX, earlyAbandon, tonormalize)
%
%   Compares every row of X with every row of DB in Euclidean distance and
%   returns the closest pair as a 4-by-1 column R = [posX; posDB; dist; operations]:
%
%     posX        row of X of the closest pair, counted from 0
%     posDB       row of DB of the closest pair, counted from 0
%     dist        their Euclidean distance (of the z-normalized rows when
%                 tonormalize switches normalization on)
%     operations  squared differences computed, showing the work that early
%                 abandoning saved
%
%   Inputs:
%
%     X             full real double matrix, one vector per row; its column
%                   count is the dimension
%     DB            full real double matrix with at least as many columns as X;
%                   only its first size(X, 2) columns are used
%     indX          row of DB, counted from 0, left out of every comparison;
%                   -1 (or any negative or non-whole value) leaves nothing out
%     earlyAbandon  0 switches early abandoning ON; any other value, OFF
%     tonormalize   0 switches z-normalization of every row (zero mean, unit
%                   sample standard deviation, on copies) ON; any other
%                   value, OFF
%
%   Positions are 0-based both in indX and in the result. Among equally
%   close pairs the first in scan order wins (lowest row of X, then lowest
%   row of DB). When nothing is compared (X or DB has no rows, or DB's only
%   row is left out) the result is [0; 0; 1.3407807929942596e154; 0], dist
%   being the square root of the largest finite double, where the search
%   starts; when no pair has a finite distance (NaN, or squares that
%   overflow to Inf, in every pair) it is [0; 0; 1.3407807929942596e154;
%   operations]. The result is the same, bit for bit, on every build; early
%   abandoning changes only operations.
%
%   Things that surprise (none of them is an error):
%
%     - A column vector is read as that many rows of dimension 1:
%       quorlex ([1; 2; 3], [2.5; 10], -1, 0, 1) compares single numbers and
%       returns [1; 0; 0.5; 6]. Pass one vector as a row, x(:).'.
%     - indX counts from 0: indX = 1 leaves out DB's second row. A row past
%       the end (indX >= rows (DB)) leaves nothing out, like -1.
%     - true (or 1) switches early abandoning or normalization OFF; 0 or
%       false switches it ON.
%     - Under normalization a constant row, or a row holding NaN or an
%       infinity, becomes NaN and never matches: quorlex ([5 5 5], DB, -1,
%       0, 0) finds no pair. A row of dimension 1 normalizes to 0 or -0
%       (NaN when it is 0, an infinity or NaN), so every pair has distance
%       0 and the first pair wins.
%     - There is one output: [r, s] = quorlex (...) gives Octave's own error
%       "element number 2 undefined in return list".
%
%   Example:
%
%     X  = [0 0 0];
%     DB = [1 1 1; 2 0 0; 0 0 0.5];
%     quorlex(X, DB, -1, 0, 1)     % returns [0; 2; 0.5; 7]
%     quorlex(X, DB, -1, 1, 1)     % returns [0; 2; 0.5; 9]: no early abandoning
%     quorlex(X, DB,  2, 0, 1)     % row 2 of DB left out: [0; 0; 1.7320508075688772; 4]
%
%   Fewer than five inputs give the usage error quorlex:usage,
%   "quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : output-> <double[] {posX, posDB, dist, operations}>";
%   inputs beyond the fifth are ignored. Inputs of the wrong kind or shape
%   give an error naming the input, with an identifier quorlex:badX,
%   quorlex:badDB, quorlex:narrowDB, quorlex:tooLarge, quorlex:badIndX,
%   quorlex:badEarlyAbandon or quorlex:badTonormalize (err.identifier in a
%   catch); running out of memory gives quorlex:outOfMemory, and a failure
%   inside the search that should never happen quorlex:internal ("the search
%   failed unexpectedly").
%
%   Ctrl-C stops a long call in Octave within milliseconds, with the error
%   quorlex:interrupted ("the search was interrupted"), which a try/catch
%   can catch; nothing is left allocated. In MATLAB a call runs to its end.
%
%   In Octave, test quorlex checks the module against these examples and a
%   few more; demo quorlex draws a closest pair of windows of a random walk.

% `test quorlex` runs the blocks below, `demo quorlex` the last one. Results
% are compared as bit patterns: the module promises exact doubles.

%!function assert_bits (got, want)
%!  if ! (isequal (size (got), size (want))
%!        && isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')))
%!    error ('got [%s], want [%s]', sprintf (' %.17g', got), sprintf (' %.17g', want));
%!  end
%!endfunction

%!function z = znormalized (v)
%!  % As the module does it: sums in order, sample standard deviation.
%!  n = numel (v);
%!  s = 0;
%!  for k = 1:n
%!    s = s + v(k);
%!  end
%!  m = s / n;
%!  q = 0;
%!  for k = 1:n
%!    d = v(k) - m;
%!    q = q + d * d;
%!  end
%!  z = (v - m) / sqrt (q / (n - 1));
%!endfunction

%!function d = distance (x, y)
%!  q = 0;
%!  for k = 1:numel (x)
%!    e = x(k) - y(k);
%!    q = q + e * e;
%!  end
%!  d = sqrt (q);
%!endfunction

%!test
%! % The worked examples of the help text; 0.5 and sqrt (3) are exact.
%! X = [0 0 0];
%! DB = [1 1 1; 2 0 0; 0 0 0.5];
%! assert_bits (quorlex (X, DB, -1, 0, 1), [0; 2; 0.5; 7]);
%! assert_bits (quorlex (X, DB, -1, 1, 1), [0; 2; 0.5; 9]);
%! assert_bits (quorlex (X, DB,  2, 0, 1), [0; 0; sqrt(3); 4]);

%!test
%! % A build that fuses multiplies and adds (FMA contraction) rounds once
%! % where these sums round twice, and gets other last bits here.
%! assert_bits (quorlex ([0 0.3], [0.6 0.7], -1, 0, 1), [0; 0; distance([0 0.3], [0.6 0.7]); 2]);
%! x = [0.3 0.1 0.4];
%! y = [0.9 0.1 0.6];
%! assert_bits (quorlex (x, y, -1, 0, 0), [0; 0; distance(znormalized (x), znormalized (y)); 3]);

%!test
%! % Random windows of a random walk: the pair and distance of a search over
%! % all pairs in plain Octave, the same with early abandoning on and off.
%! randn ('state', 5);
%! W = cumsum (randn (300, 16), 2);
%! X = W(1:100,:);
%! DB = W(101:end,:);
%! S = zeros (rows (X), rows (DB));
%! for k = 1:columns (X)
%!   e = X(:,k) - DB(:,k).';
%!   S = S + e .* e;
%! end
%! [best, at] = min (reshape (S.', 1, []));
%! [j, i] = ind2sub ([rows(DB) rows(X)], at);
%! on = quorlex (X, DB, -1, 0, 1);
%! off = quorlex (X, DB, -1, 1, 1);
%! assert_bits (on(1:3), [i - 1; j - 1; sqrt(best)]);
%! assert_bits (off(1:3), on(1:3));
%! assert (off(4), numel (X) * rows (DB));
%! assert (on(4) < off(4));

%!test
%! % The surprises the help lists.
%! nothing = sqrt (realmax);
%! assert_bits (nothing, 1.3407807929942596e154);
%! assert_bits (quorlex (zeros (0, 3), ones (2, 3), -1, 0, 1), [0; 0; nothing; 0]);
%! assert_bits (quorlex ([1; 2; 3], [2.5; 10], -1, 0, 1), [1; 0; 0.5; 6]);
%! DB = [1 1 1; 2 0 0; 0 0 0.5];
%! assert_bits (quorlex ([0 0 0], DB, 3, 0, 1), [0; 2; 0.5; 7]);
%! assert_bits (quorlex ([0 0 0], DB, -1, true, 1), [0; 2; 0.5; 9]);
%! assert_bits (quorlex ([0 0 0], DB, -1, 0, true), [0; 2; 0.5; 7]);
%! assert_bits (quorlex ([5 5 5], DB, -1, 0, 0), [0; 0; nothing; 9]);
%! % No pair has a finite distance: the squares overflow to Inf, which
%! % is above the starting best, so each pair stops after its first term.
%! assert_bits (quorlex ([1e200 0], [-1e200 0; 0 1e200], -1, 0, 1), [0; 0; nothing; 2]);
%! assert_bits (quorlex ([3; -2], [7; 100], -1, 0, 0), [0; 0; 0; 4]);

%!error id=quorlex:usage quorlex (1, 2, 3, 4)
%!error id=quorlex:badX quorlex (single ([0 0 0]), [1 1 1], -1, 0, 1)
%!error id=quorlex:narrowDB quorlex ([0 0 0], [1 1], -1, 0, 1)
%!error <element number 2 undefined> [r, s] = quorlex ([0 0 0], [1 1 1], -1, 0, 1);

%!demo
%! % A random walk with one pattern of 50 steps planted twice, the second
%! % time 2.5 times as large and with noise. Every 50-step window is a row;
%! % quorlex compares the windows of the first half with those of the second
%! % by shape (z-normalized) and finds the two copies.
%! randn ('state', 3);
%! n = 2000;  m = 50;
%! steps = randn (n, 1);
%! pattern = randn (m, 1);
%! steps(301:300 + m) = pattern;
%! steps(1401:1400 + m) = 2.5 * pattern + 0.3 * randn (m, 1);
%! s = cumsum (steps);
%! W = s((1:n - m + 1)' + (0:m - 1));
%! half = n / 2;
%! X = W(1:half - m + 1,:);
%! DB = W(half + 1:end,:);
%! r = quorlex (X, DB, -1, 0, 0);          % 0, 0: early abandoning and normalization on
%! a = r(1) + 1;  b = half + r(2) + 1;      % the windows' first steps
%! all_terms = rows (X) * rows (DB) * m;
%! printf ('closest windows by shape: steps %d and %d, distance %.6g\n', a, b, r(3));
%! printf ('early abandoning computed %d of %d squared differences (%.1f%%)\n', ...
%!         r(4), all_terms, 100 * r(4) / all_terms);
%! clf;
%! set (gcf, 'position', [100 100 900 650]);
%! subplot (2, 1, 1);
%! plot (1:n, s, 'color', [0.6 0.6 0.6], a:a + m - 1, s(a:a + m - 1), 'linewidth', 2, ...
%!       b:b + m - 1, s(b:b + m - 1), 'linewidth', 2);
%! xlim ([1 n]);
%! xlabel ('step');
%! legend ('random walk', sprintf ('steps %d-%d', a, a + m - 1), ...
%!         sprintf ('steps %d-%d: the closest window by shape', b, b + m - 1), 'location', 'northwest');
%! subplot (2, 1, 2);
%! z = @(w) (w - mean (w)) / std (w);
%! plot (0:m - 1, z (s(a:a + m - 1)), 'o-', 0:m - 1, z (s(b:b + m - 1)), 'x-');
%! xlabel ('step in the window');
%! ylabel ('z-normalized');
%! legend (sprintf ('steps %d-%d', a, a + m - 1), ...
%!         sprintf ('steps %d-%d, distance %.3g', b, b + m - 1, r(3)), 'location', 'northwest');
