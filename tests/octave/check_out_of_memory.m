function check_out_of_memory()
  % Run under a limit on the address space (ulimit -v), so that the
  % allocator really fails, as it does when a 32-bit host's memory runs out:
  % requests that claim huge sizes without holding values get the module's
  % out-of-memory error, and everything the call had obtained is given back,
  % so that the next request can use that memory again.
  limit = regexp(fileread('/proc/self/limits'), 'Max address space\s+(\S+)', 'tokens', 'once'){1};
  assert(~strcmp(limit, 'unlimited'), 'run this under a limit on the address space');
  S = [0 0 0];
  T = [1 1 1; 2 0 0; 0 0 0.5];
  % Each row of dimension 0 is an empty block of its own beside its row
  % pointer: some 40 bytes per row, for no values at all.
  headroom = str2double(limit) - vm('VmSize') * 1024;
  printf('address space limit %s bytes, %.0f MB free under it\n', limit, headroom / 2^20);
  % The row pointers of a billion rows (8 GB) cannot be had; the rows of
  % two thirds of the free space can, but then not their normalized copy,
  % which fails part way through its rows.
  fitting = floor(headroom / 60);
  for request = {{1e9, 1}, {fitting, 0}}
    [rowsDB, tonormalize] = request{1}{:};
    try
      quorlex(zeros(1, 0), zeros(rowsDB, 0), -1, 1, tonormalize);
      error('no error for %d rows', rowsDB);
    catch err
      printf('%d rows: %s: %s (peak %.0f MB)\n', rowsDB, err.identifier, err.message, ...
             vm('VmPeak') / 1024);
      assert(strcmp(err.identifier, 'quorlex:outOfMemory'), 'identifier %s', err.identifier);
      assert(strcmp(err.message, sprintf(['quorlex: not enough memory to search 1 rows of X ' ...
                                          'against %d rows of DB of dimension 0'], rowsDB)), ...
             'message %s', err.message);
    end
    % What the call had obtained can be had again: the rows without their
    % copy fit (dimension 0, so the first pair wins at distance 0).
    assert_same_bits(quorlex(zeros(1, 0), zeros(fitting, 0), -1, 1, 1), [0; 0; 0; 0], ...
                     sprintf('%d rows', fitting));
    assert_same_bits(quorlex(S, T, -1, 0, 1), [0; 2; 0.5; 7], 'after the error');
  end
  printf('Octave is still running and answering after two out-of-memory errors\n');
end

function kb = vm(field)
  kb = str2double(regexp(fileread('/proc/self/status'), [field ':\s*(\d+)'], 'tokens', 'once'){1});
end
