function check_neighbour_table(file)
  % Runs every case of a table of quorlex_nn entries (the format of
  % tests/tables/quorlex_nn.txt) through the loaded module, a bound of
  % several values once as a column and once as a row, DB given as X's own
  % variable where the case says so, k as the seventh input where the case
  % gives it, and compares every output bit for bit.
  entries = read_neighbour_table(file);
  assert(numel(entries) > 0, 'no entries in %s', file);
  failures = 0;
  for k = 1:numel(entries)
    c = entries(k);
    for as_rows = [false true]
      from = c.excludeFrom;
      to = c.excludeTo;
      if as_rows
        from = from.';
        to = to.';
      end
      k = num2cell(c.k);
      if c.sameArray
        got = quorlex_nn(c.X, c.X, from, to, c.earlyAbandon, c.tonormalize, k{:});
      else
        got = quorlex_nn(c.X, c.DB, from, to, c.earlyAbandon, c.tonormalize, k{:});
      end
      if ~same_bits(got, c.expect)
        failures = failures + 1;
        printf('%s: expected %s, got %s\n', c.name, bit_patterns(c.expect), bit_patterns(got));
      end
    end
  end
  if failures > 0
    error('%d of %d calls on the entries of %s differ', failures, 2 * numel(entries), file);
  end
  printf('%d entries of %s: every output the same bits\n', numel(entries), file);
end
