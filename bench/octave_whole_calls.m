% Whole calls in one Octave process: quorlex against quorlex_straightforward
% (the same call with the column-by-column copy, zNormalize row by row and
% the reference scan), medians, and whether both gave the same bits. Each
% module's calls run back to back, as a loop of calls makes them (a call
% then finds the heap as the module's previous call left it), in two blocks
% each, the blocks alternating so that both see the same state of the machine.
%   octave-cli octave_whole_calls.m <module dir>
args = argv();
addpath(args{1});
randn('state', 20261222);
rand('state', 20261222);

function [ms, result, faults] = timed(f, runs)
  % Median time and page faults of `runs` calls of f.
  ms = zeros(runs, 1);
  faults = zeros(runs, 1);
  for r = 1:runs
    before = getrusage();
    tic;
    result = f();
    ms(r) = toc * 1000;
    after = getrusage();
    faults(r) = after.minflt - before.minflt;
  end
  ms = median(ms);
  faults = median(faults);
end

function r = looped(search, D, calls)
  % quorlex(D(i,:), D, i - 1, 0, 0) for i = 1..calls: each row against all
  % others, z-normalized, with early abandoning; the results side by side.
  r = zeros(4, calls);
  for i = 1:calls
    r(:, i) = search(D(i, :), D, i - 1, 0, 0);
  end
end

walk = @(n) cumsum(randn(n, 1));
windowsOf = @(s, rows, len) s((1:rows)' + (0:len - 1));

s = walk(100000 + 256);
query = struct('name', 'single query 1x100000 len256 EA norm', ...
               'X', walk(256)', 'DB', windowsOf(s, 100000, 256), 'settings', [-1 0 0], 'runs', 3);
clear s;
D = cumsum(randn(20000, 300), 2);
s1 = walk(2000 + 127); s2 = walk(5000 + 127);
motif = struct('name', 'motif 2000x5000 len128 EA norm', 'X', windowsOf(s1, 2000, 128), ...
               'DB', windowsOf(s2, 5000, 128), 'settings', [-1 0 0], 'runs', 5);
uniform = struct('name', 'uniform 2000x20000 dim64 EA raw', 'X', rand(2000, 64), ...
                 'DB', rand(20000, 64), 'settings', [-1 0 1], 'runs', 2);

printf('%-42s %12s %12s %10s  %-4s %19s\n', 'whole call in Octave', 'ours ms', ...
       'straightf. ms', 'ratio', 'same', 'page faults a call');
for w = {query, 'leave-one-out', motif, uniform}
  w = w{1};
  if ischar(w)
    name = 'leave-one-out 20 calls over 20000 len300';
    ours = @() looped(@quorlex, D, 20);
    theirs = @() looped(@quorlex_straightforward, D, 20);
    runs = 2;
  else
    name = w.name;
    s = w.settings;
    ours = @() quorlex(w.X, w.DB, s(1), s(2), s(3));
    theirs = @() quorlex_straightforward(w.X, w.DB, s(1), s(2), s(3));
    runs = w.runs;
  end
  t = zeros(2 * runs, 2);
  f = zeros(2 * runs, 2);
  for block = 0:1
    for r = 1:runs
      [t(block * runs + r, 1), a, f(block * runs + r, 1)] = timed(ours, 1);
    end
    for r = 1:runs
      [t(block * runs + r, 2), b, f(block * runs + r, 2)] = timed(theirs, 1);
    end
  end
  same = isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
  m = median(t, 1);
  faults = median(f, 1);
  printf('%-42s %12.1f %12.1f %9.2fx  %-4s %9d %9d\n', name, m(1), m(2), m(2) / m(1), ...
         {'NO', 'yes'}{same + 1}, faults(1), faults(2));
  fflush(stdout);
end

% A call that needs no distance: a million rows of dimension 0 against a million.
none = zeros(1e6, 0);
[ms, r] = timed(@() quorlex(none, none, -1, 0, 0), 3);
printf('dimension 0, 1e6 x 1e6 rows, normalization on: %.1f ms, result %s\n', ms, mat2str(r'));
