function check_cases(file)
  % Runs every case of a table file (the format of tests/cases/cases.txt)
  % through the loaded module and compares the four outputs bit for bit.
  cases = read_cases(file);
  assert(numel(cases) > 0, 'no cases in %s', file);
  failures = 0;
  for k = 1:numel(cases)
    c = cases(k);
    got = quorlex(c.X, c.DB, c.indX, c.earlyAbandon, c.tonormalize);
    if ~(isa(got, 'double') && isreal(got) && isequal(size(got), [4 1]) ...
         && all(typecast(got, 'uint64') == typecast(c.expect, 'uint64')))
      failures = failures + 1;
      printf('%s: expected %s, got %s\n', c.name, bits(c.expect), bits(got));
    end
  end
  if failures > 0
    error('%d of %d cases of %s differ', failures, numel(cases), file);
  end
  printf('%d cases of %s: every output the same bits\n', numel(cases), file);
end

function text = bits(values)
  text = strjoin(cellstr(num2hex(values(:)))', ' ');
end

function cases = read_cases(file)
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
