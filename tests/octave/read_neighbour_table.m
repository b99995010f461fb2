function entries = read_neighbour_table(file)
  % READ_NEIGHBOUR_TABLE  The entries of a table of quorlex_nn entries (the
  % format of tests/tables/quorlex_nn.txt) as a struct array with the
  % fields name, X, DB, sameArray, excludeFrom, excludeTo, earlyAbandon,
  % tonormalize, k (empty when the entry gives none: k left out, 1) and
  % expect (size(X, 1)-by-(2k + 1)). A bound of several values is a column.
  entries = struct('name', {}, 'X', {}, 'DB', {}, 'sameArray', {}, 'excludeFrom', {}, ...
                 'excludeTo', {}, 'earlyAbandon', {}, 'tonormalize', {}, 'k', {}, 'expect', {});
  for entry = table_entries(file)
    t = entry.tokens;
    n = entry.line;
    switch t{1}
      case 'neighbours'
        entries(end + 1).name = t{2};
        entries(end).sameArray = false;
      case 'X'
        entries(end).X = table_matrix(t, file, n);
      case 'DB'
        if numel(t) == 2 && strcmp(t{2}, 'X')
          entries(end).DB = entries(end).X;
          entries(end).sameArray = true;
        else
          entries(end).DB = table_matrix(t, file, n);
        end
      case {'excludeFrom', 'excludeTo'}
        v = table_values(t(3:end));
        assert(numel(v) == str2double(t{2}), '%s:%d: %d values, not %s', file, n, numel(v), t{2});
        entries(end).(t{1}) = v(:);
      case {'earlyAbandon', 'tonormalize', 'k'}
        entries(end).(t{1}) = table_values(t(2));
      case 'expect'
        v = table_values(t(2:end));
        width = 2 * max([entries(end).k 1]) + 1;
        entries(end).expect = reshape(v, width, numel(v) / width).';
      otherwise
        error('%s:%d: unknown key %s', file, n, t{1});
    end
  end
end
