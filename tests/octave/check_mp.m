function check_mp()
  % quorlex_mp against quorlex_nn on the matrix of windows, bit for bit, on
  % generated series (self-joins and AB-joins, both normalizations, row and
  % column vectors; k places and the left and right profiles), then its
  % errors.
  rand('seed', 15); randn('seed', 15);
  series = {@(n) cumsum(randn(n, 1)), @(n) rand(n, 1), @(n) 1e6 + rand(n, 1), ...
            @(n) repmat(rand(7, 1), ceil(n / 7), 1)(1:n), ...
            @(n) [rand(ceil(n / 2), 1); NaN; 5 * ones(floor(n / 2), 1)]};
  cases = 0;
  for s = 1:numel(series)
    for n = [1 2 9 200]
      T = series{s}(n);
      for m = unique([1 min(n, 2) min(n, 16) n])
        for tonormalize = [0 1]
          for exclusion = {[], 0, 3, n + 2}
            check_self(T, m, exclusion{1}, tonormalize);
            cases = cases + 1;
          end
          TB = series{mod(s, numel(series)) + 1}(n + 5);
          check_join(T, m, tonormalize, TB);
        end
      end
    end
  end
  kCases = check_k_and_sides();
  check_errors_mp();
  printf(['quorlex_mp: %d self-joins and the joins match quorlex_nn, and %d with k and the ' ...
          'sides; errors as documented\n'], cases, kCases);
end

function cases = check_k_and_sides()
  % P, L and R with k places against quorlex_nn on the windows: the zone,
  % everything from i - exclusion on, everything up to i + exclusion left out.
  rand('seed', 17); randn('seed', 17);
  series = {cumsum(randn(70, 1)), repmat([1 2 3 1 2 3 9]', 10, 1), ...
            [rand(25, 1); NaN; 5 * ones(20, 1); rand(25, 1)]};
  cases = 0;
  for s = 1:numel(series)
    T = series{s};
    for m = [1 4 9]
      W = windows(T, m);
      r = (0:rows(W) - 1)';
      for tonormalize = [0 1]
        for exclusion = [0 2 80]
          for k = [1 3 12]
            what = sprintf('series %d, m %d, exclusion %d, tonormalize %d, k %d', s, m, ...
                           exclusion, tonormalize, k);
            [P, L, R] = quorlex_mp(T, m, exclusion, tonormalize, [], k);
            assert_same_bits(P, k_nearest(W, W, r - exclusion, r + exclusion + 1, tonormalize, k), ...
                             [what ', P']);
            assert_same_bits(L, k_nearest(W, W, r - exclusion, Inf, tonormalize, k), [what ', L']);
            assert_same_bits(R, k_nearest(W, W, -Inf, r + exclusion + 1, tonormalize, k), [what ', R']);
            assert_same_bits(quorlex_mp(T, m, exclusion, tonormalize, [], k), P, [what ', P alone']);
            cases = cases + 1;
          end
        end
        TB = series{mod(s, numel(series)) + 1};
        assert_same_bits(quorlex_mp(T, m, [], tonormalize, TB, 5), ...
                         k_nearest(W, windows(TB, m), NaN, NaN, tonormalize, 5), ...
                         sprintf('AB-join, series %d, m %d, k 5', s, m));
      end
    end
  end
end

function K = k_nearest(X, DB, from, to, tonormalize, k)
  % Each row's k nearest by quorlex_nn asked k times, each time with the
  % rows already found made NaN (a NaN row is never nearest): the next in
  % order of distance, the earlier row first.
  n = rows(X);
  K = zeros(n, 2 * k);
  for i = 1:n
    D = DB;
    for place = 1:k
      R = quorlex_nn(X(i, :), D, from(min(i, end)), to(min(i, end)), 0, tonormalize);
      K(i, [place, k + place]) = R(1:2);
      D(R(1) + 1, :) = NaN;
    end
  end
end

function W = windows(T, m)
  % One window a row (reshape: a single window indexes T as a vector).
  at = (1:numel(T) - m + 1)' + (0:m - 1);
  W = reshape(T(at), size(at));
end

function check_self(T, m, exclusion, tonormalize)
  W = windows(T, m);
  zone = exclusion;
  if isempty(zone)
    zone = ceil(m / 4);
  end
  k = (0:rows(W) - 1)';
  R = quorlex_nn(W, W, k - zone, k + zone + 1, 0, tonormalize);
  what = sprintf('self-join, %d values, m %d, exclusion %d, tonormalize %d', numel(T), m, zone, tonormalize);
  assert_same_bits(quorlex_mp(T, m, exclusion, tonormalize), R(:, 1:2), what);
  assert_same_bits(quorlex_mp(T.', m, exclusion, tonormalize), R(:, 1:2), [what ', row vector']);
end

function check_join(TA, m, tonormalize, TB)
  R = quorlex_nn(windows(TA, m), windows(TB, m), NaN, NaN, 0, tonormalize);
  assert_same_bits(quorlex_mp(TA, m, 7, tonormalize, TB), R(:, 1:2), ...
                   sprintf('AB-join, %d against %d values, m %d', numel(TA), numel(TB), m));
end

function check_errors_mp()
  T = rand(20, 1);
  usage = ['quorlex_mp <double[] T> <int m> <int exclusion or []> <tonormalize> ' ...
           '[<double[] TB or []> [<int k> [<progress>]]] : output-> <double[][] {pos 1..k, dist 1..k} per ' ...
           'window of T> [<the same before the zone> [<the same after it>]] (self-join)'];
  vector = @(name, what) sprintf('%s must be a full real double vector, but it is a %s', name, what);
  whole = @(name, least, what) sprintf('%s must be a whole number of at least %d, but it is a %s', ...
                                       name, least, what);
  errors = {
    {T, 3, 1},                'usage',          usage
    {single(T), 3, 1, 0},     'badT',           vector('T', '20x1 single')
    {T + 1i, 3, 1, 0},        'badT',           vector('T', '20x1 complex double')
    {sparse(T), 3, 1, 0},     'badT',           vector('T', '20x1 sparse double')
    {rand(3, 4), 3, 1, 0},    'badT',           vector('T', '3x4 double')
    {'abcdef', 3, 1, 0},      'badT',           vector('T', '1x6 char')
    {T, 3, 1, 0, {1}},        'badTB',          vector('TB', '1x1 cell')
    {T, 2.5, 1, 0},           'badWindow',      whole('m', 1, '1x1 double of value 2.5')
    {T, 0, 1, 0},             'badWindow',      whole('m', 1, '1x1 double of value 0')
    {T, -3, 1, 0},            'badWindow',      whole('m', 1, '1x1 double of value -3')
    {T, NaN, 1, 0},           'badWindow',      whole('m', 1, '1x1 double of value nan')
    {T, [], 1, 0},            'badWindow',      whole('m', 1, '0x0 double')
    {T, 21, 1, 0},            'windowTooLong',  'm (21) must not exceed the length of T (20)'
    {T, 5, 1, 0, T(1:4)},     'windowTooLong',  'm (5) must not exceed the length of TB (4)'
    {T, 3, -1, 0},            'badExclusion',   whole('exclusion', 0, '1x1 double of value -1')
    {T, 3, 0.5, 0},           'badExclusion',   whole('exclusion', 0, '1x1 double of value 0.5')
    {T, 3, [1 2], 0},         'badExclusion',   whole('exclusion', 0, '1x2 double')
    {T, 3, 'a', 0},           'badExclusion',   whole('exclusion', 0, '1x1 char')
    {T, 3, 1, [0 0]},         'badTonormalize', 'tonormalize must be a real numeric or logical scalar, but it is a 1x2 double'
    {T, 3, 1, 0, [], 0},      'badK',           'k must be a whole number from 1 up, but it is a 1x1 double of value 0'
    {T, 3, 1, 0, [], 2.5},    'badK',           'k must be a whole number from 1 up, but it is a 1x1 double of value 2.5'
    {T, 3, 1, 0, [], Inf},    'badK',           'k must be a whole number from 1 up, but it is a 1x1 double of value inf'
    {T, 3, 1, 0, T, [1 2]},   'badK',           'k must be a whole number from 1 up, but it is a 1x2 double'
    {T, 3, 1, 0, [], 1, 0.5}, 'badProgress',    'progress must be true or false (1 or 0), but it is a 1x1 double of value 0.5'
    {T, 3, 1, 0, T, 1, 'yes'}, 'badProgress',   'progress must be true or false (1 or 0), but it is a 1x3 char'
    {T, 3, 1, 0, [], 1e300},  'outOfMemory',    'not enough memory for the profile of 18 windows of 3, k 1.0000000000000001e+300'
  };
  for e = 1:rows(errors)
    expect_module_error('quorlex_mp', errors{e, 1}, ['quorlex_mp:' errors{e, 2}], errors{e, 3});
  end
  % A row TA against a column TB is valid; so are integer and logical scalars.
  assert(isequal(quorlex_mp(T.', 3, 1, 0, T), quorlex_mp(T, 3, 1, 0, T)));
  assert(isequal(quorlex_mp(T, int8(3), true, false), quorlex_mp(T, 3, 1, 0)));
  % TB = [] is a self-join; k may be an integer or logical scalar.
  assert(isequal(quorlex_mp(T, 3, 1, 0, []), quorlex_mp(T, 3, 1, 0)));
  assert(isequal(quorlex_mp(T, 3, 1, 0, [], true), quorlex_mp(T, 3, 1, 0)));
  assert(isequal(quorlex_mp(T, 3, 1, 0, [], int8(4)), quorlex_mp(T, 3, 1, 0, [], 4)));
  % progress after k, of any real class: the same result.
  assert(isequal(quorlex_mp(T, 3, 1, 0, [], 2, true), quorlex_mp(T, 3, 1, 0, [], 2)));
  assert(isequal(quorlex_mp(T, 3, 1, 0, T, 1, int8(0)), quorlex_mp(T, 3, 1, 0, T)));
  % L and R are a self-join's only.
  for outputs = 2:3
    try
      out = cell(1, outputs);
      [out{:}] = quorlex_mp(T, 3, 1, 0, T, 2);
      error('no error for %d outputs of an AB-join', outputs);
    catch err
      assert(strcmp(err.identifier, 'quorlex_mp:joinHasNoSides'), 'identifier %s', err.identifier);
      assert(strcmp(err.message, ['quorlex_mp: L and R are a self-join''s; an AB-join (TB ' ...
                                  'given) returns P only']), 'message %s', err.message);
    end
  end
end
