function cases = read_cases(file)
  % READ_CASES  The cases of a table file (the format of tests/cases/cases.txt)
  % as a struct array with the fields name, X, DB, indX, earlyAbandon,
  % tonormalize and expect.
  cases = struct('name', {}, 'X', {}, 'DB', {}, 'indX', {}, 'earlyAbandon', {}, ...
                 'tonormalize', {}, 'expect', {});
  for entry = table_entries(file)
    t = entry.tokens;
    n = entry.line;
    switch t{1}
      case 'case'
        cases(end + 1).name = t{2};
      case {'X', 'DB'}
        cases(end).(t{1}) = table_matrix(t, file, n);
      case {'indX', 'earlyAbandon', 'tonormalize'}
        cases(end).(t{1}) = table_values(t(2));
      case 'expect'
        cases(end).expect = table_values(t(2:5)).';
      otherwise
        error('%s:%d: unknown key %s', file, n, t{1});
    end
  end
end
