function check_table(file)
  % Runs every case of a table file (the format of tests/tables/quorlex.txt)
  % through the loaded module and compares the four outputs bit for bit.
  entries = read_table(file);
  assert(numel(entries) > 0, 'no entries in %s', file);
  failures = 0;
  for k = 1:numel(entries)
    c = entries(k);
    got = quorlex(c.X, c.DB, c.indX, c.earlyAbandon, c.tonormalize);
    if ~same_bits(got, c.expect)
      failures = failures + 1;
      printf('%s: expected %s, got %s\n', c.name, bit_patterns(c.expect), bit_patterns(got));
    end
  end
  if failures > 0
    error('%d of %d entries of %s differ', failures, numel(entries), file);
  end
  printf('%d entries of %s: every output the same bits\n', numel(entries), file);
end
