function check_neighbour_cases(file)
  % Runs every case of a table of quorlex_nn cases (the format of
  % tests/cases/neighbour_cases.txt) through the loaded module, a bound of
  % several values once as a column and once as a row, DB given as X's own
  % variable where the case says so, and compares every output bit for bit.
  cases = read_neighbour_cases(file);
  assert(numel(cases) > 0, 'no cases in %s', file);
  failures = 0;
  for k = 1:numel(cases)
    c = cases(k);
    for as_rows = [false true]
      from = c.excludeFrom;
      to = c.excludeTo;
      if as_rows
        from = from.';
        to = to.';
      end
      if c.sameArray
        got = quorlex_nn(c.X, c.X, from, to, c.earlyAbandon, c.tonormalize);
      else
        got = quorlex_nn(c.X, c.DB, from, to, c.earlyAbandon, c.tonormalize);
      end
      if ~(isa(got, 'double') && isreal(got) && isequal(size(got), [rows(c.X) 3]) ...
           && all(typecast(got(:), 'uint64') == typecast(c.expect(:), 'uint64')))
        failures = failures + 1;
        printf('%s: expected %s, got %s\n', c.name, bit_patterns(c.expect), bit_patterns(got));
      end
    end
  end
  if failures > 0
    error('%d of %d calls on the cases of %s differ', failures, 2 * numel(cases), file);
  end
  printf('%d cases of %s: every output the same bits\n', numel(cases), file);
end
