function check_progress()
  % The front door's 'Progress' option: a call lasting a few seconds prints
  % lines of the form the help shows, a line a second at most, shares that
  % never go down and a last line at 100.0%, and returns the same bits as
  % without the option; a short call prints nothing. On every thread and on
  % one (OMP_NUM_THREADS, which nproc honours), for the scan, the product
  % filter and the profile. The filter's X is tall: with 400 rows its time
  % went mostly to reading DB, and 3 s took gigabytes of it.
  rand('seed', 7);
  runs = {
    'profile',                @(n) {rand(n, 1), 50}, 2^15, @profile_of
    'knn, product filter',    @(n) {rand(20000, 64), rand(n, 64)}, 2^16, @knn_of
    'knn, scan, one thread',  @(n) {rand(200, 64), rand(n, 64)}, 2^12, @knn_scan_of
  };
  for r = 1:rows(runs)
    [what, make, n, run] = runs{r, :};
    one_thread = ~isempty(strfind(what, 'one thread'));
    if one_thread
      setenv('OMP_NUM_THREADS', '1');
    end
    [lines, seconds] = long_call(what, make, n, run);
    check_lines(lines, seconds, what);
    if one_thread
      unsetenv('OMP_NUM_THREADS');
    end
    % A short call prints nothing.
    inputs = make(200);
    out = evalc('result = run(inputs, true);');
    assert(isempty(out), '%s, a short call printed: %s', what, out);
    assert_same_bits(result, run(inputs, false), [what ', a short call']);
  end
  printf('progress lines as they should be\n');
end

function [lines, seconds] = long_call(what, make, n, run)
  % Grows the input until the call without progress lasts 3 s, then makes
  % the same call with it, which must last over the delay of 2 s too.
  for attempt = 1:8
    inputs = make(n);
    tic;
    expected = run(inputs, false);
    took = toc;
    if took >= 3
      tic;
      out = evalc('got = run(inputs, true);');
      seconds = toc;
      if seconds >= 2.5
        assert_same_bits(got, expected, [what ', with progress']);
        lines = strsplit(regexprep(out, '\n$', ''), "\n");
        return;
      end
    end
    n = ceil(n * min(8, 3.5 / max(took, 0.05)));
  end
  error('%s: no call lasted 3 s', what);
end

function check_lines(lines, seconds, what)
  assert(numel(lines) >= 2, '%s: %d lines in %.1f s: %s', what, numel(lines), seconds, ...
         strjoin(lines, ' | '));
  % A line each whole second from the delay on, at most.
  assert(numel(lines) - 1 <= floor(seconds) - 1, '%s: %d lines in %.1f s', what, numel(lines), seconds);
  last = regexp(lines{end}, '^100\.0% done in (\d+):(\d\d)$', 'tokens', 'once');
  assert(~isempty(last), '%s: the last line is "%s"', what, lines{end});
  assert(str2double(last{1}) * 60 + str2double(last{2}) <= seconds, '%s: "%s" after %.1f s', ...
         what, lines{end}, seconds);
  previous = -1;
  for k = 1:numel(lines) - 1
    parts = regexp(lines{k}, '^ *(\d+\.\d)% done, (\d+):(\d\d) so far, (\d+:\d\d|--) left$', ...
                   'tokens', 'once');
    assert(~isempty(parts), '%s: line %d is "%s"', what, k, lines{k});
    share = str2double(parts{1});
    sofar = str2double(parts{2}) * 60 + str2double(parts{3});
    assert(share >= previous && share < 100, '%s: line %d is "%s" after %.1f%%', what, k, ...
           lines{k}, previous);
    assert(sofar >= 2 && sofar <= seconds, '%s: line %d is "%s"', what, k, lines{k});
    assert(strcmp(parts{4}, '--') == (share < 1), '%s: line %d is "%s"', what, k, lines{k});
    previous = share;
  end
end

function R = profile_of(inputs, progress)
  [P, I] = quorlex_profile(inputs{:}, 'K', 2, 'Progress', progress);
  R = [P I];
end

function R = knn_of(inputs, progress)
  [idx, D] = quorlex_knn(inputs{:}, 3, 'Progress', progress);
  R = [idx D];
end

function R = knn_scan_of(inputs, progress)
  [idx, D, operations] = quorlex_knn(inputs{:}, 'EarlyAbandon', true, 'Progress', progress);
  R = [idx D operations];
end
