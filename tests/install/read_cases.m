function cases = read_cases (file)
% READ_CASES  The shared table of cases as a struct array with the fields
% name, X, DB, indX, earlyAbandon, tonormalize and expect.
  text = fileread (file);
  cases = struct ('name', {}, 'X', {}, 'DB', {}, 'indX', {}, 'earlyAbandon', {}, ...
                  'tonormalize', {}, 'expect', {});
  for line = strsplit (text, "\n")
    fields = strsplit (strtrim (line{1}));
    key = fields{1};
    if isempty (key) || key(1) == '#'
      continue;
    end
    if strcmp (key, 'case')
      cases(end+1).name = fields{2};
      continue;
    end
    values = cellfun (@value_of, fields(2:end));
    switch key
      case {'X', 'DB'}
        cases(end).(key) = reshape (values(3:end), values(2), values(1))';
      otherwise
        cases(end).(key) = values;
    end
  end
end

function v = value_of (token)
  if strncmpi (token, '0x', 2)
    v = hex2num (token(3:end));
  else
    v = str2double (token);
    if isnan (v) && ~strcmpi (token, 'nan')
      error ('read_cases: bad value "%s"', token);
    end
  end
end
