function check_errors()
  % Each bad call gets the module's error as Octave shows it (identifier and
  % message; Octave puts the function name before a module's message), no
  % output is assigned, and the module keeps working afterwards.
  usage = ['quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : ' ...
           'output-> <double[] {posX, posDB, dist, operations}>'];
  X = [1 2 3; 4 5 6];
  DB = magic(3);
  good = {X, DB, -1, 0, 0};
  for n = 0:4
    expect_error(good(1:n), 'quorlex:usage', usage);
  end
  matrix = 'must be a full real double matrix, but it is a';
  scalar = 'must be a real numeric or logical scalar, but it is a';
  bad = {
    1, sparse(X),       'quorlex:badX', ['X ' matrix ' 2x3 sparse double']
    1, X + 1i,          'quorlex:badX', ['X ' matrix ' 2x3 complex double']
    1, int8(X),         'quorlex:badX', ['X ' matrix ' 2x3 int8']
    1, single(X),       'quorlex:badX', ['X ' matrix ' 2x3 single']
    1, X > 2,           'quorlex:badX', ['X ' matrix ' 2x3 logical']
    1, 'abc',           'quorlex:badX', ['X ' matrix ' 1x3 char']
    1, {X},             'quorlex:badX', ['X ' matrix ' 1x1 cell']
    1, struct('a', 1),  'quorlex:badX', ['X ' matrix ' 1x1 struct']
    1, ones(2, 3, 2),   'quorlex:badX', ['X ' matrix ' 2x3x2 double']
    2, uint16(DB),      'quorlex:badDB', ['DB ' matrix ' 3x3 uint16']
    2, sparse(DB) * 1i, 'quorlex:badDB', ['DB ' matrix ' 3x3 sparse complex double']
    2, ones(4, 2),      'quorlex:narrowDB', 'DB must have at least as many columns as X (3), but it has 2'
    3, [],              'quorlex:badIndX', ['indX ' scalar ' 0x0 double']
    3, [1 2],           'quorlex:badIndX', ['indX ' scalar ' 1x2 double']
    3, 1i,              'quorlex:badIndX', ['indX ' scalar ' 1x1 complex double']
    3, 'a',             'quorlex:badIndX', ['indX ' scalar ' 1x1 char']
    3, sparse(1),       'quorlex:badIndX', ['indX ' scalar ' 1x1 sparse double']
    4, {0},             'quorlex:badEarlyAbandon', ['earlyAbandon ' scalar ' 1x1 cell']
    5, true(2, 2),      'quorlex:badTonormalize', ['tonormalize ' scalar ' 2x2 logical']
    5, @sin,            'quorlex:badTonormalize', ['tonormalize ' scalar ' 1x1 function_handle']
  };
  for k = 1:rows(bad)
    inputs = good;
    inputs{bad{k, 1}} = bad{k, 2};
    expect_error(inputs, bad{k, 3}, bad{k, 4});
  end

  % Still alive, and calls in the other forms a user may write.
  X = [0 0 0];
  DB = [1 1 1; 2 0 0; 0 0 0.5];
  expect_bits(quorlex(X, DB, -1, 0, 1), [0; 2; 0.5; 7]);
  expect_bits(quorlex(X, DB, -1, 0, 1, 'ignored', {}), [0; 2; 0.5; 7]);
  quorlex(X, DB, -1, 1, 1);
  expect_bits(ans, [0; 2; 0.5; 9]);
  % Integer and logical scalars count by their value: false and -0 switch on.
  expect_bits(quorlex(X, DB, int8(2), false, true), [0; 0; sqrt(3); 4]);
  expect_bits(quorlex(X, DB, -1, -0, single(1)), [0; 2; 0.5; 7]);
  printf('Octave is still running after %d errors\n', 5 + rows(bad));
end

function expect_error(inputs, id, message)
  r = 'unassigned';
  try
    r = quorlex(inputs{:});
  catch err
    printf('%-24s error: %s\n', err.identifier, err.message);
    assert(strcmp(err.identifier, id), 'identifier %s, expected %s', err.identifier, id);
    assert(strcmp(err.message, ['quorlex: ' message]), 'message "%s", expected "%s"', ...
           err.message, message);
    assert(strcmp(r, 'unassigned'), 'an output was assigned');
    return;
  end
  error('no error for a call expected to give %s', id);
end

function expect_bits(got, expected)
  assert(isa(got, 'double') && isequal(size(got), [4 1]), 'not a 4-by-1 double');
  assert(all(typecast(got, 'uint64') == typecast(expected, 'uint64')), ...
         'got %s, expected %s', mat2str(got, 17), mat2str(expected, 17));
end
