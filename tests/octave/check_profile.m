function check_profile()
  % quorlex_profile against quorlex_mp and against quorlex_nn on the matrix
  % of windows, bit for bit, on generated series (ties, NaN, flat stretches,
  % zones wider than the series), both normalizations, K of 1 to more than
  % the windows; the left and right profiles; AB-joins; then its errors.
  rand('seed', 25); randn('seed', 25);
  series = {cumsum(randn(90, 1)), [rand(20, 1); NaN; 3 * ones(12, 1); rand(25, 1)], ...
            repmat(rand(1, 9), 1, 8), rand(5, 1)};
  cases = 0;
  for s = 1:numel(series)
    T = series{s};
    for m = unique([1 3 min(numel(T), 12)])
      for normalize = [true false]
        for k = [1 2 7]
          for zone = {[], 0, 2, Inf}
            check_self(T, m, zone{1}, normalize, k);
            cases = cases + 1;
          end
          check_join(T, m, normalize, k, series{mod(s, numel(series)) + 1});
        end
      end
    end
  end
  errors = check_errors_profile();
  printf('quorlex_profile: %d self-joins and the joins match quorlex_mp and quorlex_nn; %d errors as documented\n', ...
         cases, errors);
end

function W = windows_of(T, m)
  at = (1:numel(T) - m + 1)' + (0:m - 1);
  W = reshape(T(at), size(at));
end

function check_self(T, m, zone, normalize, k)
  options = {'K', k, 'Normalize', normalize};
  if ~isempty(zone)
    options = [options {'ExclusionZone', zone}];
  end
  what = sprintf('%d values, m %d, zone %s, normalize %d, K %d', numel(T), m, mat2str(zone), normalize, k);
  [P, I, PL, IL, PR, IR] = quorlex_profile(T, m, options{:});
  [R, left, right] = quorlex_mp(T, m, zone, ~normalize, [], k);
  check_view(I, P, R, k, [what ': P and I against quorlex_mp']);
  check_view(IL, PL, left, k, [what ': PL and IL against quorlex_mp']);
  check_view(IR, PR, right, k, [what ': PR and IR against quorlex_mp']);
  % The profile alone is the same; and each is quorlex_nn's on the windows
  % with the rows each side leaves out.
  [P2, I2] = quorlex_profile(T.', m, options{:});
  assert_same_bits([P2 I2], [P I], [what ': P alone, a row series']);
  if isempty(zone)
    zone = ceil(m / 4);
  end
  W = windows_of(T, m);
  i = (0:rows(W) - 1)';
  check_view(I, P, quorlex_nn(W, W, i - zone, i + zone + 1, 0, ~normalize, k), k, [what ': P against quorlex_nn']);
  check_view(IL, PL, quorlex_nn(W, W, i - zone, Inf, 0, ~normalize, k), k, [what ': PL against quorlex_nn']);
  check_view(IR, PR, quorlex_nn(W, W, -Inf, i + zone + 1, 0, ~normalize, k), k, [what ': PR against quorlex_nn']);
end

function check_join(TA, m, normalize, k, TB)
  if m > numel(TB)
    return;
  end
  what = sprintf('AB-join of %d and %d values, m %d, normalize %d, K %d', numel(TA), numel(TB), m, normalize, k);
  [P, I] = quorlex_profile(TA, m, 'B', TB, 'K', k, 'Normalize', normalize);
  check_view(I, P, quorlex_mp(TA, m, [], ~normalize, TB, k), k, [what ' against quorlex_mp']);
  R = quorlex_nn(windows_of(TA, m), windows_of(TB, m), NaN, NaN, 0, ~normalize, k);
  check_view(I, P, R, k, [what ' against quorlex_nn']);
end

function check_view(positions, distances, R, k, what)
  [want_positions, want_distances] = from_building_block(R, k);
  assert_same_bits(positions, want_positions, [what ': windows']);
  assert_same_bits(distances, want_distances, [what ': distances']);
end

function errors = check_errors_profile()
  T = rand(20, 1);
  bad = {
    % inputs                                   outputs  identifier            part of the message
    {T},                                       2, 'usage',              'quorlex_profile (T, m'
    {T, 4, 'K', 0},                            1, 'badK',               'K must be a whole number'
    {T, 4, 'K', 1.5},                          1, 'badK',               'K must be'
    {T, 4, 'K', Inf},                          1, 'badK',               'K must be'
    {T, 4, 'K', 'two'},                        1, 'badK',               'K must be'
    {T, 4, 'K'},                               1, 'badOption',          'name/value pairs'
    {T, 4, 5, 6},                              1, 'badOption',          'name/value pairs'
    {T, 4, 'Normalize', 'on'},                 1, 'badOption',          'Normalize must be true or false'
    {T, 4, 'Normalize', [1 1]},                1, 'badOption',          'Normalize'
    {T, 4, 'Exclusion', 2},                    1, 'unknownOption',      'the options are K, ExclusionZone, Normalize, B'
    {T, 4, 'ExclusionZone', -1},               1, 'badExclusion',       'ExclusionZone must be a whole number'
    {T, 4, 'ExclusionZone', 0.5},              1, 'badExclusion',       'ExclusionZone'
    {T, 4, 'ExclusionZone', NaN},              1, 'badExclusion',       'ExclusionZone'
    {T, 4, 'ExclusionZone', 'a'},              1, 'badExclusion',       'ExclusionZone'
    {T, 4, 'B', T, 'ExclusionZone', 1},        1, 'conflictingOptions', 'ExclusionZone is for a self-join'
    {T, 4, 'B', T},                            3, 'conflictingOptions', 'left and right profiles'
    {T, 4, 'B', T},                            6, 'conflictingOptions', 'left and right profiles'
    {T, 4, 'B', []},                           1, 'badTB',              'B must be a series'
    {T, 4, 'B', [1 2; 3 4]},                   1, 'badTB',              'B must be a full real double vector, but it is a 2x2 double'
    {single(T), 4},                            1, 'badT',               'T must be a full real double vector, but it is a 20x1 single'
    {T + 1i, 4},                               4, 'badT',               'complex double'
    {T, 2.5},                                  1, 'badWindow',          'm must be a whole number of at least 1'
    {T, 0},                                    1, 'badWindow',          'm must be'
    {T, 21},                                   1, 'windowTooLong',      'm (21) must not exceed the length of T (20)'
    {T, 5, 'B', T(1:4)},                       1, 'windowTooLong',      'm (5) must not exceed the length of B (4)'
  };
  errors = 0;
  for e = 1:rows(bad)
    errors += expect_front_error('quorlex_profile', bad{e, :});
  end
  % Not wrong: an empty ExclusionZone beside B (the default), the options as
  % one struct.
  [P, I] = quorlex_profile(T, 4, struct('B', T(end:-1:1), 'ExclusionZone', []));
  [P2, I2] = quorlex_profile(T, 4, 'b', T(end:-1:1));
  assert_same_bits([P I], [P2 I2], 'the join, its options as one struct');
end
