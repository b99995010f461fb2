function cases = read_cases(file)
  % READ_CASES  The cases of a table file (the format of tests/cases/cases.txt)
  % as a struct array with the fields name, X, DB, indX, earlyAbandon,
  % tonormalize and expect.
  cases = struct('name', {}, 'X', {}, 'DB', {}, 'indX', {}, 'earlyAbandon', {}, ...
                 'tonormalize', {}, 'expect', {});
  lines = strsplit(fileread(file), "\n");
  for n = 1:numel(lines)
    t = regexp(lines{n}, '\S+', 'match');
    if isempty(t) || t{1}(1) == '#'
      continue;
    end
    switch t{1}
      case 'case'
        cases(end + 1).name = t{2};
      case {'X', 'DB'}
        rows = str2double(t{2});
        cols = str2double(t{3});
        v = values(t(4:end));
        assert(numel(v) == rows * cols, '%s:%d: %d values for %dx%d', file, n, numel(v), rows, cols);
        cases(end).(t{1}) = reshape(v, cols, rows).';  % the table lists rows
      case {'indX', 'earlyAbandon', 'tonormalize'}
        cases(end).(t{1}) = value(t{2});
      case 'expect'
        cases(end).expect = values(t(2:5)).';
      otherwise
        error('%s:%d: unknown key %s', file, n, t{1});
    end
  end
end

function v = values(tokens)
  v = zeros(1, numel(tokens));
  for k = 1:numel(tokens)
    v(k) = value(tokens{k});
  end
end

% "0x" and 16 hex digits for a bit pattern, else a decimal.
function v = value(token)
  if strncmpi(token, '0x', 2)
    v = hex2num(token(3:end));
  else
    v = str2double(token);
    assert(~isnan(v) || strcmpi(token, 'nan'), 'bad value %s', token);
  end
end
