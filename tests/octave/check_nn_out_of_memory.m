function check_nn_out_of_memory()
  % Run under a limit on the address space (ulimit -v), so that the
  % allocator really fails. Octave copies a module's result into its own
  % value when the call returns, so a result needs its size twice: one
  % that fits once but not twice used to fail only after the whole search,
  % with Octave's own error and no identifier. Now every result that cannot
  % be had, twice, ends the call before any work with quorlex_nn:outOfMemory
  % and its size, and one that can be had comes back whole.
  limit = regexp(fileread('/proc/self/limits'), 'Max address space\s+(\S+)', 'tokens', 'once'){1};
  assert(~strcmp(limit, 'unlimited'), 'run this under a limit on the address space');
  headroom = str2double(limit) - vm('VmSize') * 1024;
  printf('address space limit %s bytes, %.0f MB free under it\n', limit, headroom / 2^20);
  % Rows of dimension 0 hold no values: the result is nearly all the call
  % needs. X of n rows against DB of 3, every pair at distance 0.
  n = 1000;
  X = zeros(n, 0);
  DB = zeros(3, 0);
  kOf = @(share) floor((share * headroom / (8 * n) - 1) / 2);
  for share = [0.6 1.2]  % once but not twice; not even once
    k = kOf(share);
    bytes = 8 * n * (2 * k + 1);
    try
      quorlex_nn(X, DB, -1, -1, 0, 1, k);
      error('no error for a result of %.0f MB', bytes / 2^20);
    catch err
      printf('k %d, %.0f MB: %s: %s (peak %.0f MB)\n', k, bytes / 2^20, err.identifier, ...
             err.message, vm('VmPeak') / 1024);
      assert(strcmp(err.identifier, 'quorlex_nn:outOfMemory'), 'identifier %s', err.identifier);
      assert(strcmp(err.message, sprintf(['quorlex_nn: not enough memory for the %d-by-%d ' ...
                                          'result (%d bytes)'], n, 2 * k + 1, bytes)), ...
             'message %s', err.message);
    end
  end
  % A third of the free space, twice, fits: each row's three neighbours at
  % distance 0, the other places empty.
  k = kOf(0.3);
  R = quorlex_nn(X, DB, -1, -1, 0, 1, k);
  assert(isequal(size(R), [n, 2 * k + 1]), 'size %dx%d', rows(R), columns(R));
  empty = [zeros(1, k - 3), repmat(sqrt(realmax), 1, k - 3)];
  assert_same_bits(R(end, :), [0 1 2 empty(1:k - 3) 0 0 0 empty(k - 2:end) 0], 'the last row');
  assert(isequal(R, repmat(R(1, :), n, 1)), 'every row the same');
  clear R;
  printf('k %d fits; Octave is still running after two out-of-memory errors\n', k);
end

function kb = vm(field)
  kb = str2double(regexp(fileread('/proc/self/status'), [field ':\s*(\d+)'], 'tokens', 'once'){1});
end
