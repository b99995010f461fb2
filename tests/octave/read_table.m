function entries = read_table(file)
  % READ_TABLE  The entries of a table file (the format of tests/tables/quorlex.txt)
  % as a struct array with the fields name, X, DB, indX, earlyAbandon,
  % tonormalize and expect.
  entries = struct('name', {}, 'X', {}, 'DB', {}, 'indX', {}, 'earlyAbandon', {}, ...
                 'tonormalize', {}, 'expect', {});
  for entry = table_entries(file)
    t = entry.tokens;
    n = entry.line;
    switch t{1}
      case 'case'
        entries(end + 1).name = t{2};
      case {'X', 'DB'}
        entries(end).(t{1}) = table_matrix(t, file, n);
      case {'indX', 'earlyAbandon', 'tonormalize'}
        entries(end).(t{1}) = table_values(t(2));
      case 'expect'
        entries(end).expect = table_values(t(2:5)).';
      otherwise
        error('%s:%d: unknown key %s', file, n, t{1});
    end
  end
end
