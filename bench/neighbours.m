% Whole calls of quorlex_nn in Octave against what a user would do instead,
% on two workloads made here from fixed seeds:
%   leave-one-out: each of ROWS random walks of 300 steps (z-normalized)
%     against all the others: quorlex_nn(D, D, (0:n-1)', (1:n)', 0, 0);
%   matrix profile: ROWS windows of 128 of one random walk, z-normalized,
%     32 windows either side left out: quorlex_nn(W, W, r - 32, r + 33, 0, 0).
% bench/neighbours.sh runs it once per thread count, with OMP_NUM_THREADS
% (which Octave's nproc, and so quorlex_nn, honours) and OpenBLAS's thread
% count set, then once more for the report. The module's normalization in
% plain Octave, znormalized_rows, comes from tests/install.
%
%   octave-cli neighbours.m prepare <work dir> <rows>
%     writes the normalized walks for the FAISS peer (work/walks.bin, row-major)
%   octave-cli neighbours.m measure <module dir> <work dir> <rows> <runs> <loops>
%     prints "<what> <median ms> <process CPU time / wall time>" lines and
%     saves the results to work/threads-<nproc>.mat; with <loops> 1 also the
%     loops of quorlex calls, timed on a sample of rows and scaled
%   octave-cli neighbours.m report <work dir> <rows> <out dir>
%     from the work dir's measure-<threads>.txt (the measure lines),
%     faiss-<threads>.txt (the FAISS peer's) and faiss-labels.bin: prints
%     the table, checks that every thread count gave the same bits and how
%     the peers' neighbours agree, writes <out dir>/nn_speedup.dat
args = argv ();

function D = walks (rows)
  % ROWS random walks of 300 steps, one a row.
  randn ('state', 20261222);
  D = cumsum (randn (300, rows))';
end

function W = windows (rows)
  % ROWS overlapping windows of 128 steps of one random walk, one a row.
  randn ('state', 20261223);
  series = cumsum (randn (rows + 127, 1));
  W = series((1:rows)' + (0:127));
end

function [ms, ratio, result] = timed (runs, f)
  % Median wall time of RUNS calls of F, and process CPU time over wall time
  % (about the number of busy threads) for the whole of them.
  times = zeros (runs, 1);
  cpu = cputime ();
  for r = 1:runs
    tic ();
    result = f ();
    times(r) = toc () * 1000;
  end
  ratio = (cputime () - cpu) * 1000 / sum (times);
  ms = median (times);
end

function nearest = expression (D)
  % What a user writes: normalize, squared norms minus twice the Gram matrix,
  % the row itself set to Inf, the minimum per row; 1,000 rows at a time so
  % that the 20,000-by-20,000 matrix never exists whole.
  Z = (D - mean (D, 2)) ./ std (D, 0, 2);
  norms = sum (Z .^ 2, 2);
  n = rows (Z);
  nearest = zeros (n, 1);
  for first = 1:1000:n
    b = first:min (first + 999, n);
    S = norms(b) + norms' - 2 * (Z(b,:) * Z');
    S(sub2ind (size (S), 1:numel (b), b)) = Inf;
    [~, nearest(b)] = min (S, [], 2);
  end
  nearest = nearest - 1;
end

function r = outside_zone (W, i, zone)
  % Window i (1-based) against the windows outside its zone with quorlex, one
  % call per side: indX leaves out one row, not a range. The left part comes
  % first in scan order, so on a tie it keeps its row. Returns [posDB dist].
  left = 1:i - zone - 1;
  right = i + zone + 1:rows (W);
  a = quorlex (W(i,:), W(left,:), -1, 0, 0);
  b = quorlex (W(i,:), W(right,:), -1, 0, 0);
  if b(3) < a(3)
    r = [right(1) - 1 + b(2), b(3)];
  else
    r = [a(2), a(3)];
  end
end

function [ms, same] = sampled_loop (n, sample, call, R)
  % The loop of per-row calls timed on SAMPLE rows spread over all N and
  % scaled to N; SAME says whether each gave R's [posDB dist] bit for bit.
  rows = round (linspace (1, n, sample));
  got = zeros (sample, 2);
  tic ();
  for k = 1:sample
    got(k,:) = call (rows(k));
  end
  ms = toc () * 1000 * n / sample;
  same = isequal (typecast (got(:), 'uint64'), typecast (reshape (R(rows,1:2), [], 1), 'uint64'));
end

function measure (module, work, n, runs, loops)
  addpath (module);
  threads = nproc ();
  printf ('threads %d\n', threads);
  D = walks (n);
  W = windows (n);
  r = (0:n-1)';
  % quorlex_nn first: OpenBLAS's threads stay busy for a while after a
  % product, which would count in the CPU time.
  [ms, ratio, loo] = timed (runs, @() quorlex_nn (D, D, (0:n-1)', (1:n)', 0, 0));
  printf ('loo-nn %.3f %.2f\n', ms, ratio);
  [ms, ratio, mp] = timed (runs, @() quorlex_nn (W, W, r - 32, r + 33, 0, 0));
  printf ('mp-nn %.3f %.2f\n', ms, ratio);
  [ms, ratio, loo_expression] = timed (1, @() expression (D));
  printf ('loo-expression %.3f %.2f\n', ms, ratio);
  if loops
    [ms, same] = sampled_loop (n, 20, @(i) subsref (quorlex (D(i,:), D, i - 1, 0, 0), ...
                                                   substruct ('()', {2:3})), loo);
    printf ('loo-loop %.3f %d\n', ms, same);
    [ms, same] = sampled_loop (n, 20, @(i) outside_zone (W, i, 32), mp);
    printf ('mp-loop %.3f %d\n', ms, same);
  end
  save ('-binary', fullfile (work, sprintf ('threads-%d.mat', threads)), 'loo', 'mp', 'loo_expression');
end

function lines = tagged (file)
  % The file's "<tag> <numbers>" lines as a struct: a row of numbers a line,
  % under the tag (its dashes made underscores).
  lines = struct ();
  for line = strsplit (fileread (file), "\n")
    words = strsplit (strtrim (line{1}), ' ');
    values = str2double (words(2:end));
    if numel (words) > 1 && all (! isnan (values))
      tag = strrep (words{1}, '-', '_');
      if ! isfield (lines, tag)
        lines.(tag) = [];
      end
      lines.(tag)(end + 1, :) = values;
    end
  end
end

function report (work, n, out)
  % Every thread count's measure-<threads>.txt and faiss-<threads>.txt in
  % WORK, in the order of the thread counts, the first with one thread.
  runs = arrayfun (@(f) tagged (fullfile (work, f.name)), dir (fullfile (work, 'measure-*.txt')), ...
                   'UniformOutput', false);
  threads = cellfun (@(r) r.threads, runs);
  [threads, order] = sort (threads);
  runs = runs(order);
  one = runs{1};
  loo = cellfun (@(r) r.loo_nn(1), runs);
  mp = cellfun (@(r) r.mp_nn(1), runs);
  expression = cellfun (@(r) r.loo_expression(1), runs);
  faiss = arrayfun (@(t) tagged (fullfile (work, sprintf ('faiss-%d.txt', t))).leave_one_out, threads, ...
                    'UniformOutput', false);
  faiss = vertcat (faiss{:});
  faiss_ms = faiss(:,1);
  [best_faiss, at] = min (faiss_ms);

  printf ('\nquorlex_nn, whole calls in Octave (median ms; speed-up over its own one-thread call;\n');
  printf ('cpu = process CPU time / wall time, about the threads kept busy)\n\n');
  printf ('leave-one-out, %d random walks of 300, z-normalized, early abandoning on\n', n);
  printf ('%7s %12s %8s %5s %14s %9s %10s %8s\n', 'threads', 'quorlex_nn', 'speed-up', 'cpu', ...
          'expression', 'expr/nn', 'FAISS', 'FAISS/nn');
  for k = 1:numel (runs)
    printf ('%7d %12.1f %7.2fx %5.1f %14.1f %8.2fx %10.1f %7.2fx\n', threads(k), loo(k), ...
            loo(1) / loo(k), runs{k}.loo_nn(2), expression(k), expression(k) / loo(k), ...
            faiss_ms(k), faiss_ms(k) / loo(k));
  end
  printf ('  loop of quorlex(D(i,:), D, i - 1, 0, 0), 20 rows timed, scaled to %d: %.0f ms, %.1fx the one-thread call (same rows, bits: %s)\n', ...
          n, one.loo_loop(1), one.loo_loop(1) / loo(1), yes_no (one.loo_loop(2)));
  printf ('  FAISS IndexFlatL2 (float32, k = 2) at its best, %d threads: %.1f ms; quorlex_nn on all %d: %.1f ms; FAISS''s best / quorlex_nn: %.2fx\n', ...
          faiss(at,3), best_faiss, threads(end), loo(end), best_faiss / loo(end));

  printf ('\nmatrix profile, %d windows of 128 of a random walk, z-normalized, 32 either side left out\n', n);
  printf ('%7s %12s %8s %5s\n', 'threads', 'quorlex_nn', 'speed-up', 'cpu');
  for k = 1:numel (runs)
    printf ('%7d %12.1f %7.2fx %5.1f\n', threads(k), mp(k), mp(1) / mp(k), runs{k}.mp_nn(2));
  end
  printf ('  loop of two quorlex calls a window (the parts of W left and right of its zone), 20 windows timed, scaled to %d: %.0f ms, %.1fx the one-thread call (same rows, bits: %s)\n', ...
          n, one.mp_loop(1), one.mp_loop(1) / mp(1), yes_no (one.mp_loop(2)));

  results = arrayfun (@(t) load (fullfile (work, sprintf ('threads-%d.mat', t))), threads);
  same = all (arrayfun (@(r) same_bits (r.loo, results(1).loo) && same_bits (r.mp, results(1).mp), results));
  printf ('\nevery thread count gave the same bits (leave-one-out and matrix profile): %s\n', yes_no (same));
  r = (0:n-1)';
  compared = n - (min (n - 1, r + 32) - max (0, r - 32) + 1);
  printf ('terms computed with early abandoning: leave-one-out %.3g of %.3g (%.1f%%), matrix profile %.3g of %.3g (%.1f%%)\n', ...
          sum (results(1).loo(:,3)), n * (n - 1) * 300, 100 * sum (results(1).loo(:,3)) / (n * (n - 1) * 300), ...
          sum (results(1).mp(:,3)), sum (compared) * 128, 100 * sum (results(1).mp(:,3)) / (sum (compared) * 128));
  agreement (results(1).loo, results(1).loo_expression, 'the expression', n);
  fid = fopen (fullfile (work, 'faiss-labels.bin'), 'r');
  labels = fread (fid, Inf, 'double');
  fclose (fid);
  agreement (results(1).loo, labels, 'FAISS', n);
  printf ('  FAISS: %d rows had neither of their two nearest be themselves (ties in float32)\n', ...
          faiss(1,2));

  fid = fopen (fullfile (out, 'nn_speedup.dat'), 'w');
  fprintf (fid, '# threads leave-one-out-speed-up matrix-profile-speed-up\n');
  fprintf (fid, '%d %.4f %.4f\n', [threads(:), loo(1) ./ loo(:), mp(1) ./ mp(:)]');
  fclose (fid);
end

function s = yes_no (b)
  if b
    s = 'yes';
  else
    s = 'NO';
  end
end

function same = same_bits (a, b)
  same = isequal (size (a), size (b)) && isequal (typecast (a(:), 'uint64'), typecast (b(:), 'uint64'));
end

function agreement (R, other, who, n)
  % Rows where OTHER's neighbour differs from ours, split by whether the two
  % neighbours' exact squared distances are tied within single precision's
  % reach (a relative 1e-5 of the norms' sum, 2 (300 - 1) for these rows).
  Z = znormalized_rows (walks (n));
  differ = find (R(:,1) != other);
  d2 = @(i, j) sum ((Z(i,:) - Z(j + 1,:)) .^ 2, 2);
  gap = abs (d2 (differ, R(differ,1)) - d2 (differ, other(differ)));
  near = gap <= 1e-5 * 2 * 299;
  printf ('  %s: the same neighbour as quorlex_nn for %d of %d rows; %d differ within a near-tie, %d differ otherwise\n', ...
          who, n - numel (differ), n, sum (near), sum (! near));
end

switch args{1}
  case 'prepare'
    n = str2double (args{3});
    Z = znormalized_rows (walks (n));
    fid = fopen (fullfile (args{2}, 'walks.bin'), 'w');
    fwrite (fid, Z', 'double');
    fclose (fid);
  case 'measure'
    measure (args{2}, args{3}, str2double (args{4}), str2double (args{5}), str2double (args{6}));
  case 'report'
    report (args{2}, str2double (args{3}), args{4});
end
