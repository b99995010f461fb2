function v = table_values(tokens)
  % TABLE_VALUES  The values of a case table's tokens, a row: "0x" and 16
  % hex digits for a bit pattern, else a decimal.
  v = zeros(1, numel(tokens));
  for k = 1:numel(tokens)
    token = tokens{k};
    if strncmpi(token, '0x', 2)
      v(k) = hex2num(token(3:end));
    else
      v(k) = str2double(token);
      assert(~isnan(v(k)) || strcmpi(token, 'nan'), 'bad value %s', token);
    end
  end
end
