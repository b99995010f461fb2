function check_nn_errors()
  % Every kind of wrong input a user can hand to quorlex_nn, each input in
  % turn: each gets the module's error as Octave shows it (identifier and
  % message) with no output assigned, or, where the input is not wrong, the
  % result of the same call with the input made double, bit for bit.
  % Afterwards the module still answers, as quorlex does row by row.
  usage = ['quorlex_nn <double[][] X> <double[][] DB> <double[] excludeFrom> <double[] excludeTo> ' ...
           '<int earlyAbandon> <tonormalize> [<k> [<progress>]] : output-> <double[][] {posDB_1..posDB_k, ' ...
           'dist_1..dist_k, operations} per row of X>'];
  noPair = sqrt(realmax);
  X = [1 2 3; 4 5 6];
  DB = magic(3);  % rows 8 1 6, 3 5 7, 4 9 2
  % Row 0 leaves out DB row 1, row 1 leaves out DB rows 0 and 1.
  good = {X, DB, [1; 0], 2, 0, 1};
  goodResult = row_by_row(good);
  errors = 0;
  for n = 0:5
    errors += expect_module_error('quorlex_nn', good(1:n), 'quorlex_nn:usage', usage);
  end
  assert_same_bits(quorlex_nn(good{:}, 1, false, 'ignored', {}, @sin), goodResult, 'quorlex_nn');

  % Each input in turn replaced by its good value made into another kind;
  % the seventh, k, is 2.
  names = {'X', 'DB', 'excludeFrom', 'excludeTo', 'earlyAbandon', 'tonormalize', 'k'};
  ids = strcat('quorlex_nn:bad', {'X', 'DB', 'ExcludeFrom', 'ExcludeTo', 'EarlyAbandon', ...
                                  'Tonormalize', 'K'});
  kinds = other_kinds();
  bound = 'must be a real numeric or logical scalar or a real double vector of one value per row of X (2)';
  wholeK = 'k must be a whole number from 1 up, but it is';
  progress = 'progress must be true or false (1 or 0), but it is';
  goodK = [good {2}];
  for slot = 1:7
    for k = 1:rows(kinds)
      inputs = goodK;
      inputs{slot} = kinds{k, 1}(goodK{slot});
      shape = regexprep(sprintf('%dx', size(inputs{slot})), 'x$', '');
      kind = sprintf('%s %s', shape, kinds{k, 2});
      if slot <= 2
        errors += expect_module_error('quorlex_nn', inputs, ids{slot}, sprintf( ...
            '%s must be a full real double matrix, but it is a %s', names{slot}, kind));
      elseif kinds{k, 3} && isscalar(inputs{slot})
        byValue = inputs;
        byValue{slot} = double(inputs{slot});
        assert_same_bits(quorlex_nn(inputs{:}), quorlex_nn(byValue{:}), 'quorlex_nn');
      elseif slot <= 4
        errors += expect_module_error('quorlex_nn', inputs, ids{slot}, sprintf( ...
            '%s %s, but it is a %s', names{slot}, bound, kind));
      elseif slot == 7
        errors += expect_module_error('quorlex_nn', inputs, ids{slot}, ...
                                      sprintf('%s a %s', wholeK, kind));
      else
        errors += expect_module_error('quorlex_nn', inputs, ids{slot}, sprintf( ...
            '%s must be a real numeric or logical scalar, but it is a %s', names{slot}, kind));
      end
    end
  end

  % Bounds of every wrong length and shape for X of two rows, and what is
  % right for X of one row or none; sizes too large to hold; non-finite
  % bounds and switches.
  big = 2^31;
  T = [1 1 1; 2 0 0; 0 0 0.5];
  calls = {
    {X, DB, [], 2, 0, 1},               {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 0x0 double']}
    {X, DB, zeros(1, 0), 2, 0, 1},      {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 1x0 double']}
    {X, DB, 1, 1:3, 0, 1},              {'quorlex_nn:badExcludeTo', ['excludeTo ' bound ', but it is a 1x3 double']}
    {X, DB, 1, (1:3)', 0, 1},           {'quorlex_nn:badExcludeTo', ['excludeTo ' bound ', but it is a 3x1 double']}
    {X, DB, ones(2, 2), 2, 0, 1},       {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 2x2 double']}
    {X, DB, ones(1, 1, 2), 2, 0, 1},    {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 1x1x2 double']}
    {X, DB, int32([1 0]), 2, 0, 1},     {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 1x2 int32']}
    {X, DB, 1, [true false], 0, 1},     {'quorlex_nn:badExcludeTo', ['excludeTo ' bound ', but it is a 1x2 logical']}
    {X, DB, 1, single([2 2]), 0, 1},    {'quorlex_nn:badExcludeTo', ['excludeTo ' bound ', but it is a 1x2 single']}
    {X, DB, 1, sparse([2 2]), 0, 1},    {'quorlex_nn:badExcludeTo', ['excludeTo ' bound ', but it is a 1x2 sparse double']}
    {X, DB, zeros(big, 0), 2, 0, 1},    {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 2147483648x0 double']}
    {X, DB, containers.Map(), 2, 0, 1}, {'quorlex_nn:badExcludeFrom', ['excludeFrom ' bound ', but it is a 1x1 containers.Map']}
    {ones(4, 3), DB, zeros(2, 2), 2, 0, 1}, {'quorlex_nn:badExcludeFrom', ['excludeFrom ' strrep(bound, '(2)', '(4)') ', but it is a 2x2 double']}
    {X, ones(4, 2), 1, 2, 0, 1},        {'quorlex_nn:narrowDB', 'DB must have at least as many columns as X (3), but it has 2'}
    {zeros(big, 0), DB, 1, 2, 0, 1},    {'quorlex_nn:tooLarge', 'X has 2147483648 rows; at most 2147483647 are supported'}
    {zeros(1, 0), zeros(2^50, 0), 1, 2, 0, 1}, {'quorlex_nn:tooLarge', 'DB has 1125899906842624 rows; at most 2147483647 are supported'}
    {X, DB, 1, 2, zeros(1, 0), 1},      {'quorlex_nn:badEarlyAbandon', 'earlyAbandon must be a real numeric or logical scalar, but it is a 1x0 double'}
    % X of one row: a scalar is its vector; X of none: an empty vector.
    {[0 0 0], T, [2], [3], 0, 1},       [0 sqrt(3) 4]
    {[0 0 0], T, int8(2), true, 0, 1},  [2 0.5 7]  % [2, 1): nothing left out
    {zeros(0, 3), T, [], zeros(0, 1), 0, 1}, zeros(0, 3)
    {zeros(0, 3), T, 1, zeros(1, 0), 0, 1},  zeros(0, 3)
    {zeros(0, 3), zeros(0, 2), 1, 2, 0, 1},  zeros(0, 3)  % no rows, so not narrow
    {[0 0 0; 1 1 1], zeros(0, 3), 0, 1, 0, 1}, [0 noPair 0; 0 noPair 0]
    {[0 0 0; 1 1 1], T, -Inf, Inf, 0, 1}, [0 noPair 0; 0 noPair 0]
    {[0 0 0; 1 1 1], T, [NaN; -1e300], [3; 1e300], 0, 1}, [2 0.5 7; 0 noPair 0]
    {[0 0 0; 1 1 1], T, NaN, NaN, NaN, Inf}, [2 0.5 9; 0 0 9]  % both switches off
    {zeros(3, 0), zeros(2, 0), [0; 1; 5], [1; 2; 6], 0, 1}, [1 0 0; 0 0 0; 0 0 0]
    % k: a whole number from 1 up, of any real class; more than DB has.
    {X, DB, 1, 2, 0, 1, 0},             {'quorlex_nn:badK', [wholeK ' 0']}
    {X, DB, 1, 2, 0, 1, -2},            {'quorlex_nn:badK', [wholeK ' -2']}
    {X, DB, 1, 2, 0, 1, 2.5},           {'quorlex_nn:badK', [wholeK ' 2.5']}
    {X, DB, 1, 2, 0, 1, NaN},           {'quorlex_nn:badK', [wholeK ' NaN']}
    {X, DB, 1, 2, 0, 1, Inf},           {'quorlex_nn:badK', [wholeK ' Inf']}
    {X, DB, 1, 2, 0, 1, -Inf},          {'quorlex_nn:badK', [wholeK ' -Inf']}
    {X, DB, 1, 2, 0, 1, false},         {'quorlex_nn:badK', [wholeK ' 0']}
    {X, DB, 1, 2, 0, 1, [1 2]},         {'quorlex_nn:badK', [wholeK ' a 1x2 double']}
    {X, DB, 1, 2, 0, 1, []},            {'quorlex_nn:badK', [wholeK ' a 0x0 double']}
    {X, DB, 1, 2, 0, 1, 'k'},           {'quorlex_nn:badK', [wholeK ' a 1x1 char']}
    % Too large a result to index: outOfMemory before any work.
    {X, DB, 1, 2, 0, 1, 2^61},          {'quorlex_nn:outOfMemory', ...
                                         'not enough memory for the 2-by-4.6116860184273879e+18 result (7.3786976294838206e+19 bytes)'}
    {zeros(0, 3), DB, 1, 2, 0, 1, 2^62}, {'quorlex_nn:outOfMemory', ...
                                         'not enough memory for the 0-by-9.2233720368547758e+18 result (0 bytes)'}
    {zeros(0, 3), DB, 1, 2, 0, 1, 2^40}, zeros(0, 2^41 + 1)
    {[0 0 0], T, -1, -1, 0, 1, true},   [2 0.5 7]
    {[0 0 0], T, -1, -1, 0, 1, int8(2)}, [2 0 0.5 sqrt(3) 9]
    {[0 0 0], T, -1, -1, 0, 1, 5},      [2 0 1 0 0 0.5 sqrt(3) 2 noPair noPair 9]
    % progress, after k: true or false of any real class; a short call prints nothing.
    {[0 0 0], T, -1, -1, 0, 1, 2, true}, [2 0 0.5 sqrt(3) 9]
    {[0 0 0], T, -1, -1, 0, 1, 2, int8(0)}, [2 0 0.5 sqrt(3) 9]
    {X, DB, 1, 2, 0, 1, 1, 2},          {'quorlex_nn:badProgress', [progress ' a 1x1 double of value 2']}
    {X, DB, 1, 2, 0, 1, 1, NaN},        {'quorlex_nn:badProgress', [progress ' a 1x1 double of value nan']}
    {X, DB, 1, 2, 0, 1, 1, []},         {'quorlex_nn:badProgress', [progress ' a 0x0 double']}
    {X, DB, 1, 2, 0, 1, 1, 'on'},       {'quorlex_nn:badProgress', [progress ' a 1x2 char']}
    {X, DB, 1, 2, 0, 1, 1, [true true]}, {'quorlex_nn:badProgress', [progress ' a 1x2 logical']}
  };
  errors += expect_calls('quorlex_nn', calls);

  % More outputs than the module gives: Octave's own error.
  expect_one_output('quorlex_nn', good);

  % Still alive; random data with leave-one-out and exclusion zones against
  % quorlex row by row, DB the same variable as X.
  randn('state', 3);
  W = cumsum(randn(40, 12), 2);
  k = (0:39)';
  for ea = [0 1]
    for zn = [0 1]
      assert_same_bits(quorlex_nn(W, W, k, k + 1, ea, zn), row_by_row({W, W, k, k + 1, ea, zn}), ...
                       'leave-one-out');
      assert_same_bits(quorlex_nn(W, W, k - 3, k + 4, ea, zn), ...
                       row_by_row({W, W, k - 3, k + 4, ea, zn}), 'exclusion zones');
    end
  end
  assert_same_bits(quorlex_nn(good{:}), goodResult, 'quorlex_nn');
  printf('Octave is still running after %d errors\n', errors);
end

% quorlex_nn's result by quorlex, row by row: a range [k, k+1) is quorlex's
% indX k; any other range is scanned as DB without those rows, the
% position then counted in DB.
function R = row_by_row(inputs)
  [X, DB, from, to, ea, zn] = inputs{:};
  R = zeros(rows(X), 3);
  for i = 1:rows(X)
    f = double(from(min(i, numel(from))));
    t = double(to(min(i, numel(to))));
    if t == f + 1 && f == round(f)
      r = quorlex(X(i,:), DB, f, ea, zn);
      R(i,:) = r(2:4)';
    else
      j = (0:rows(DB) - 1)';
      kept = find(~(f <= j & j < t));
      r = quorlex(X(i,:), DB(kept,:), -1, ea, zn);
      R(i,:) = [kept(r(2) + 1) - 1, r(3), r(4)];
      if isempty(kept)
        R(i,1) = 0;
      end
    end
  end
end
