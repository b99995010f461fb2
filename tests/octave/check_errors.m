function check_errors()
  % Every kind of wrong input a user can hand to quorlex, each input in turn:
  % each gets the module's error as Octave shows it (identifier and message;
  % Octave puts the function name before a module's message) with no output
  % assigned, or, where the input is not wrong, its documented result bit for
  % bit. Afterwards the module still answers correctly.
  usage = ['quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : ' ...
           'output-> <double[] {posX, posDB, dist, operations}>'];
  noPair = sqrt(realmax);  % dist when no pair is chosen
  X = [1 2 3; 4 5 6];
  DB = magic(3);  % rows 8 1 6, 3 5 7, 4 9 2
  % indX 1 leaves out DB row 1; early abandoning on, normalization off. Both
  % X rows lie 59 and 32 away from DB rows 0 and 2; the first pair at 32 wins.
  good = {X, DB, 1, 0, 1};
  goodResult = [1; 0; sqrt(32); 12];
  assert_same_bits(quorlex(good{:}), goodResult, 'quorlex');
  errors = 0;
  for n = 0:4
    errors += expect_error(good(1:n), 'quorlex:usage', usage);
  end
  assert_same_bits(quorlex(good{:}, 'ignored', {}, @sin, int8(1:3)), goodResult, 'quorlex');

  % Each input in turn replaced by its good value made into another kind.
  % A scalar input of a numeric or logical kind counts by its value; every
  % other kind, and every kind but full real double for X and DB, is refused.
  names = {'X', 'DB', 'indX', 'earlyAbandon', 'tonormalize'};
  ids = {'quorlex:badX', 'quorlex:badDB', 'quorlex:badIndX', 'quorlex:badEarlyAbandon', ...
         'quorlex:badTonormalize'};
  kinds = other_kinds();
  for slot = 1:5
    for k = 1:rows(kinds)
      inputs = good;
      inputs{slot} = kinds{k, 1}(good{slot});
      shape = regexprep(sprintf('%dx', size(inputs{slot})), 'x$', '');
      if slot <= 2
        errors += expect_error(inputs, ids{slot}, sprintf( ...
            '%s must be a full real double matrix, but it is a %s %s', names{slot}, shape, ...
            kinds{k, 2}));
      elseif kinds{k, 3}
        byValue = inputs;
        byValue{slot} = double(inputs{slot});
        assert_same_bits(quorlex(inputs{:}), quorlex(byValue{:}), 'quorlex');
      else
        errors += expect_error(inputs, ids{slot}, sprintf( ...
            '%s must be a real numeric or logical scalar, but it is a %s %s', names{slot}, ...
            shape, kinds{k, 2}));
      end
    end
  end

  % Empty, narrow, huge and non-finite inputs: each the whole call, and what
  % it must give, a result or {identifier, message}.
  S = [0 0 0];
  T = [1 1 1; 2 0 0; 0 0 0.5];  % from S: 3, 4 and 0.25; early abandoning stops at 4
  big = 2^31;
  calls = {
    {[], DB, 1, 0, 1},                  [0; 0; noPair; 0]
    {X, [], 1, 0, 1},                   [0; 0; noPair; 0]
    {zeros(0, 3), DB, 1, 0, 1},         [0; 0; noPair; 0]
    {zeros(2, 0), DB, 1, 0, 1},         [0; 0; 0; 0]  % dimension 0: every pair at 0
    {X, zeros(0, 2), 1, 0, 1},          [0; 0; noPair; 0]  % no rows, so not narrow
    {X, zeros(0, 2^40), 1, 0, 1},       [0; 0; noPair; 0]
    {X, [DB, DB], 1, 0, 1},             goodResult  % only the first columns count
    {X, ones(4, 2), 1, 0, 1},           {'quorlex:narrowDB', 'DB must have at least as many columns as X (3), but it has 2'}
    {X, zeros(3, 0), 1, 0, 1},          {'quorlex:narrowDB', 'DB must have at least as many columns as X (3), but it has 0'}
    {X, DB, [], 0, 1},                  {'quorlex:badIndX', 'indX must be a real numeric or logical scalar, but it is a 0x0 double'}
    {X, DB, [1 2], 0, 1},               {'quorlex:badIndX', 'indX must be a real numeric or logical scalar, but it is a 1x2 double'}
    {X, DB, 1, zeros(1, 0), 1},         {'quorlex:badEarlyAbandon', 'earlyAbandon must be a real numeric or logical scalar, but it is a 1x0 double'}
    {X, DB, 1, 0, true(2, 2)},          {'quorlex:badTonormalize', 'tonormalize must be a real numeric or logical scalar, but it is a 2x2 logical'}
    % An object: Octave hands the module a 1x1 array whatever size() says.
    {containers.Map(), DB, 1, 0, 1},    {'quorlex:badX', 'X must be a full real double matrix, but it is a 1x1 containers.Map'}
    {X, DB, containers.Map(), 0, 1},    {'quorlex:badIndX', 'indX must be a real numeric or logical scalar, but it is a 1x1 containers.Map'}
    % Sizes beyond what the module takes, claimed without the memory.
    {zeros(big, 0), DB, 1, 0, 1},       {'quorlex:tooLarge', 'X has 2147483648 rows; at most 2147483647 are supported'}
    {zeros(0, big), DB, 1, 0, 1},       {'quorlex:tooLarge', 'X has 2147483648 columns; at most 2147483647 are supported'}
    {zeros(1, 0), zeros(2^50, 0), 1, 0, 1}, {'quorlex:tooLarge', 'DB has 1125899906842624 rows; at most 2147483647 are supported'}
    {sparse(1e9, 1), DB, 1, 0, 1},      {'quorlex:badX', 'X must be a full real double matrix, but it is a 1000000000x1 sparse double'}
    {X, sparse(big, 3), 1, 0, 1},       {'quorlex:badDB', 'DB must be a full real double matrix, but it is a 2147483648x3 sparse double'}
    {X, DB, zeros(big, 0), 0, 1},       {'quorlex:badIndX', 'indX must be a real numeric or logical scalar, but it is a 2147483648x0 double'}
    {X, DB, 1, sparse(big, 1), 1},      {'quorlex:badEarlyAbandon', 'earlyAbandon must be a real numeric or logical scalar, but it is a 2147483648x1 sparse double'}
    % NaN and infinities: a pair with a NaN or infinite sum never wins.
    {[NaN 0; 1 1], [1 2; 0 0], -1, 0, 1}, [1; 0; 1; 8]
    {[1 2], [NA 2; 1 3], -1, 0, 1},     [0; 1; 1; 4]
    {[Inf 0], [Inf 0; 1e200 0; 5 5], -1, 1, 1}, [0; 0; noPair; 6]
    {[Inf 0], [Inf 0; 1e200 0; 5 5], -1, 0, 1}, [0; 0; noPair; 4]  % an infinite sum stops
    {[-Inf 1], [-Inf 1; 0 1], -1, 0, 1}, [0; 0; noPair; 3]
    {[1e200 0], [-1e200 0; 1e200 1e154], -1, 0, 1}, [0; 1; sqrt(1e154^2); 3]  % overflow to Inf
    {[1 2 3], [NaN 1 2; 2 4 6], -1, 0, 0}, [0; 1; 0; 6]  % normalized, a NaN spreads over its row
    {[1 2 3], [Inf 1 2; 2 4 6], -1, 0, 0}, [0; 1; 0; 6]
    {S, T, NaN, 0, 1},                  [0; 2; 0.5; 7]  % NaN and Inf leave nothing out
    {S, T, Inf, 0, 1},                  [0; 2; 0.5; 7]
    {S, T, -Inf, 0, 1},                 [0; 2; 0.5; 7]
    {S, T, 2, NaN, Inf},                [0; 0; sqrt(3); 6]  % both switches off
    {S, T, -1, -Inf, 0},                [0; 0; noPair; 9]  % S normalizes to NaN
  };
  errors += expect_calls('quorlex', calls);

  % More outputs than the module gives: Octave's own error, then business as usual.
  expect_one_output('quorlex', good);

  % Still alive, and calls in the other forms a user may write.
  assert_same_bits(quorlex(S, T, -1, 0, 1), [0; 2; 0.5; 7], 'quorlex');
  assert_same_bits(quorlex(S, T, -1, 0, 1, 'ignored', {}), [0; 2; 0.5; 7], 'quorlex');
  quorlex(S, T, -1, 1, 1);
  assert_same_bits(ans, [0; 2; 0.5; 9], 'quorlex');
  % Integer and logical scalars count by their value: false and -0 switch on.
  assert_same_bits(quorlex(S, T, int8(2), false, true), [0; 0; sqrt(3); 4], 'quorlex');
  assert_same_bits(quorlex(S, T, -1, -0, single(1)), [0; 2; 0.5; 7], 'quorlex');
  assert_same_bits(quorlex(good{:}), goodResult, 'quorlex');
  printf('Octave is still running after %d errors\n', errors);
end

function seen = expect_error(inputs, id, message)
  seen = expect_module_error('quorlex', inputs, id, message);
end
