function assert_same_bits (got, expected, what)
% ASSERT_SAME_BITS  Errors unless GOT and EXPECTED are doubles of one shape
% with the same bit patterns (NaN payloads and signs of zero included).
  if ~(isa (got, 'double') && isequal (size (got), size (expected)) ...
       && isequal (typecast (got(:), 'uint64'), typecast (expected(:), 'uint64')))
    error ('%s: the cluster result differs from the local quorlex_nn call', what);
  end
end
