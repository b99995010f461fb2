function text = bit_patterns(values)
  % The values' IEEE bit patterns in hexadecimal, one word each, for a
  % message that shows which bits differ.
  text = strjoin(cellstr(num2hex(values(:)))', ' ');
end
