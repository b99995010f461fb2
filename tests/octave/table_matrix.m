function m = table_matrix(t, file, n)
  % TABLE_MATRIX  The matrix of a case table's X or DB line, split into the
  % tokens T (key, rows, columns, values row by row); FILE and N name the
  % line in errors.
  rows = str2double(t{2});
  cols = str2double(t{3});
  v = table_values(t(4:end));
  assert(numel(v) == rows * cols, '%s:%d: %d values for %dx%d', file, n, numel(v), rows, cols);
  m = reshape(v, cols, rows).';  % the table lists rows
end
