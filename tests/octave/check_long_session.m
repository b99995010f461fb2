function check_long_session(calls, marginKb)
  % Many calls in one Octave process, valid and invalid in turn, as a long
  % working session makes them. Every call must give the same answer as the
  % first of its kind, and the process's resident memory after the run may
  % exceed its value after the first 1000 calls by at most marginKb. Rows
  % of 64 doubles make a lost row block (528 bytes) per valid call add up to
  % about 3 MB over 20,000 calls.
  random = rand('state');
  rand('state', 42);
  X = rand(8, 64);
  DB = rand(40, 64);
  rand('state', random);
  S = [0 0 0];
  T = [1 1 1; 2 0 0; 0 0 0.5];
  kinds = {
    {X, DB, -1, 0, 0},           []  % both switches on
    {X, DB, 3, 1, 0},            []
    {X, DB, 3, 0, 1},            []
    {X, DB, -1, 1, 1},           []
    {S, T, -1, 0, 1},            [0; 2; 0.5; 7]
    {[NaN 0 0], T, -1, 0, 0},    [0; 0; sqrt(realmax); 9]
    {X, DB(:, 1:3), -1, 0, 0},   'quorlex:narrowDB'
    {int8(X), DB, -1, 0, 0},     'quorlex:badX'
    {X, sparse(DB), -1, 0, 0},   'quorlex:badDB'
    {X, DB, {1}, 0, 0},          'quorlex:badIndX'
    {X, DB, -1, 'on', 0},        'quorlex:badEarlyAbandon'
    {X, DB, -1, 0, [0 0]},       'quorlex:badTonormalize'
    {zeros(2^31, 0), DB, -1, 0, 0}, 'quorlex:tooLarge'
    {X, DB, -1, 0},              'quorlex:usage'
  };
  for k = 1:rows(kinds)
    if isempty(kinds{k, 2})
      kinds{k, 2} = quorlex(kinds{k, 1}{:});
    end
  end
  tic;
  for n = 1:calls
    k = mod(n - 1, rows(kinds)) + 1;
    expected = kinds{k, 2};
    try
      got = quorlex(kinds{k, 1}{:});
      assert(isnumeric(expected) && same_bits(got, expected), 'call %d (kind %d): got %s', n, k, ...
             mat2str(got, 17));
    catch err
      assert(ischar(expected) && strcmp(err.identifier, expected), ...
             'call %d (kind %d): %s %s', n, k, err.identifier, err.message);
    end
    if n == 1000
      early = residentKb();
    end
  end
  seconds = toc;
  late = residentKb();
  printf('%d calls in %.1f s; resident memory after 1000 calls %d kB, after %d calls %d kB (%+d kB, at most %+d allowed)\n', ...
         calls, seconds, early, calls, late, late - early, marginKb);
  assert(late - early <= marginKb, 'resident memory grew by %d kB', late - early);
end

function kb = residentKb()
  status = fileread('/proc/self/status');
  kb = str2double(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
end
