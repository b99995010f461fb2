function same = same_bits(got, expected)
  % SAME_BITS  True when GOT is a real double of EXPECTED's size with the
  % same bit patterns (NaN payloads and signs of zero included).
  same = isa(got, 'double') && isreal(got) && isequal(size(got), size(expected)) ...
         && isequal(typecast(got(:), 'uint64'), typecast(double(expected(:)), 'uint64'));
end
