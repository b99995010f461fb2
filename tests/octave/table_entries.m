function entries = table_entries(file)
  % TABLE_ENTRIES  The entries of a case table: a struct array with the
  % fields line (its number) and tokens (its words), blank lines and
  % comments left out.
  entries = struct('line', {}, 'tokens', {});
  lines = strsplit(fileread(file), "\n");
  for n = 1:numel(lines)
    t = regexp(lines{n}, '\S+', 'match');
    if ~isempty(t) && t{1}(1) ~= '#'
      entries(end + 1) = struct('line', n, 'tokens', {t});
    end
  end
end
