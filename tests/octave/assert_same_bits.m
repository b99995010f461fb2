function assert_same_bits(got, expected, what)
  % ASSERT_SAME_BITS  Errors unless GOT is a real double of EXPECTED's size
  % with the same bit patterns (NaN payloads and signs of zero included);
  % WHAT names the call in the message, which shows the first value that
  % differs, and both results when they are short.
  if same_bits(got, expected)
    return;
  end
  if ~(isa(got, 'double') && isreal(got) && isequal(size(got), size(expected)))
    error('%s: got a %s %s, expected a %s double', what, mat2str(size(got)), class(got), ...
          mat2str(size(expected)));
  end
  k = find(typecast(got(:), 'uint64') ~= typecast(double(expected(:)), 'uint64'), 1);
  whole = '';
  if numel(got) <= 40
    whole = sprintf('; got %s, expected %s', mat2str(got, 17), mat2str(expected, 17));
  end
  error('%s: value %d is %s (%.17g), expected %s (%.17g)%s', what, k, bit_patterns(got(k)), ...
        got(k), bit_patterns(expected(k)), expected(k), whole);
end
