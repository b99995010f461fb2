function check_cases(file)
  % Runs every case of a table file (the format of tests/cases/cases.txt)
  % through the loaded module and compares the four outputs bit for bit.
  cases = read_cases(file);
  assert(numel(cases) > 0, 'no cases in %s', file);
  failures = 0;
  for k = 1:numel(cases)
    c = cases(k);
    got = quorlex(c.X, c.DB, c.indX, c.earlyAbandon, c.tonormalize);
    if ~(isa(got, 'double') && isreal(got) && isequal(size(got), [4 1]) ...
         && all(typecast(got, 'uint64') == typecast(c.expect, 'uint64')))
      failures = failures + 1;
      printf('%s: expected %s, got %s\n', c.name, bit_patterns(c.expect), bit_patterns(got));
    end
  end
  if failures > 0
    error('%d of %d cases of %s differ', failures, numel(cases), file);
  end
  printf('%d cases of %s: every output the same bits\n', numel(cases), file);
end
