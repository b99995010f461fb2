function check_knn()
  % quorlex_knn against quorlex_nn with the ranges each option stands for,
  % bit for bit, on generated data (ties, NaN, constant rows, k past the rows
  % left), every switch setting; the options that say the same thing against
  % each other; k nearest against a search in plain Octave; then its errors.
  rand('seed', 21); randn('seed', 21);
  walk = cumsum(randn(1, 80));
  windows = walk((1:60)' + (0:15));           % one series' windows: X = DB
  windows(7, :) = NaN;
  windows(30, :) = 4;                         % constant: no match when normalized
  ties = repmat(randn(6, 5), 3, 1);           % every row three times
  data = {windows, windows; randn(9, 5), ties; zeros(0, 4), randn(5, 4); randn(4, 3), zeros(0, 3)};
  cases = 0;
  for c = 1:rows(data)
    [X, DB] = data{c, :};
    for k = unique([1 2 5 rows(DB) + 2])
      for normalize = [false true]
        for early = [true false]
          for e = exclusions(X, DB)
            [options, from, to] = e{1}{:};
            check_against_nn(X, DB, k, [options {'Normalize', normalize, 'EarlyAbandon', early}], from, to);
            cases = cases + 1;
          end
        end
      end
    end
  end
  check_same_meaning(windows);
  check_plain_search(randn(30, 6), repmat(randn(14, 6), 3, 1));
  errors = check_errors_knn();
  printf('quorlex_knn: %d option settings match quorlex_nn bit for bit; %d errors as documented\n', ...
         cases, errors);
end

function list = exclusions(X, DB)
  % Each way of leaving rows out, with quorlex_nn's ranges (from 0,
  % half-open) for it: {options, from, to}.
  n = rows(X);
  i = (0:n - 1)';
  list = {{{}, NaN, NaN}, {{'LeaveOneOut', false}, NaN, NaN}, {{'Exclude', [2 4]}, 1, 4}, ...
          {{'Exclude', [3 1]}, 2, 1}, {{'Exclude', [-Inf Inf]}, -Inf, Inf}};
  first = floor(rand(n, 1) * (rows(DB) + 2));
  last = first + floor(rand(n, 1) * 4) - 1;     % some empty, some past the end
  list{end + 1} = {{'Exclude', [first last]}, first - 1, last};
  if n == rows(DB)
    list{end + 1} = {{'LeaveOneOut', true}, i, i + 1};
    for z = [0 2 Inf]
      list{end + 1} = {{'ExclusionZone', z}, i - z, i + z + 1};
    end
  end
end

function check_against_nn(X, DB, k, options, from, to)
  [idx, D, ops] = quorlex_knn(X, DB, k, options{:});
  early = options{find(strcmp(options, 'EarlyAbandon')) + 1};
  normalize = options{find(strcmp(options, 'Normalize')) + 1};
  R = quorlex_nn(X, DB, from, to, ~early, ~normalize, k);
  [positions, distances] = from_building_block(R, k);
  what = sprintf('%dx%d against %dx%d, k %d, options %s', size(X), size(DB), k, disp_options(options));
  assert_same_bits(idx, positions, [what ': idx']);
  assert_same_bits(D, distances, [what ': D']);
  assert_same_bits(ops, R(:, end), [what ': operations']);
  [idx2, D2] = quorlex_knn(X, DB, k, options{:});
  assert_same_bits([idx2 D2], [idx D], [what ': two outputs']);
end

function text = disp_options(options)
  values = options;
  numbers = ~cellfun(@ischar, options);
  values(numbers) = cellfun(@(v) mat2str(v, 4), options(numbers), 'UniformOutput', false);
  text = strjoin(values, ' ');
end

function check_same_meaning(W)
  % Options that leave the same rows out give the same bits; the options'
  % forms (one struct, any case, k left out) are the same call.
  n = rows(W);
  rows_of = (1:n)';
  for normalize = [false true]
    [i0, d0] = quorlex_knn(W, W, 3, 'LeaveOneOut', true, 'Normalize', normalize);
    [i1, d1] = quorlex_knn(W, W, 3, 'ExclusionZone', 0, 'Normalize', normalize);
    [i2, d2] = quorlex_knn(W, W, 3, 'Exclude', [rows_of rows_of], 'Normalize', normalize);
    assert_same_bits([i1 d1], [i0 d0], 'ExclusionZone 0 against LeaveOneOut');
    assert_same_bits([i2 d2], [i0 d0], 'Exclude [i i] against LeaveOneOut');
    [i3, d3] = quorlex_knn(W, W, 2, 'ExclusionZone', 4, 'Normalize', normalize);
    [i4, d4] = quorlex_knn(W, W, 2, 'Exclude', int16([rows_of - 4, rows_of + 4]), 'Normalize', normalize);
    assert_same_bits([i4 d4], [i3 d3], 'Exclude [i-4 i+4] against ExclusionZone 4');
  end
  [i5, d5] = quorlex_knn(W, W, 1, 'leaveoneout', 1, 'NORMALIZE', true);
  [i6, d6] = quorlex_knn(W, W, struct('LeaveOneOut', true, 'Normalize', true));
  [i7, d7] = quorlex_knn(W, W, 'Normalize', true, 'LeaveOneOut', false, 'LeaveOneOut', true);
  assert_same_bits([i6 d6; i7 d7], [i5 d5; i5 d5], 'the forms of the options');
  % Without an exclusion each row of DB finds itself first, at distance 0
  % (not the row of NaN, which finds nothing).
  [i8, d8] = quorlex_knn(W, W, 1);
  assert_same_bits([i8 d8], [[1:6 NaN 8:n]' [zeros(6, 1); NaN; zeros(n - 7, 1)]], 'each row finds itself');
end

function check_plain_search(X, DB)
  % The k nearest as a search in plain Octave finds them: squared
  % differences summed in order, the rows sorted by them (sort keeps equal
  % ones in order, as the module does), the left-out rows never found.
  S = zeros(rows(X), rows(DB));
  for c = 1:columns(X)
    e = X(:, c) - DB(:, c).';
    S = S + e .* e;
  end
  first = (1:rows(X))';
  last = first + 5;
  j = 1:rows(DB);
  S(first <= j & j <= last) = Inf;
  [sums, order] = sort(S, 2);
  for k = [1 4 rows(DB)]
    want_idx = order(:, 1:k);
    want_D = sqrt(sums(:, 1:k));
    want_idx(isinf(want_D)) = NaN;
    want_D(isinf(want_D)) = NaN;
    [idx, D] = quorlex_knn(X, DB, k, 'Exclude', [first last]);
    assert_same_bits(idx, want_idx, sprintf('k %d against the plain search: idx', k));
    assert_same_bits(D, want_D, sprintf('k %d against the plain search: D', k));
  end
end

function errors = check_errors_knn()
  X = [1 2; 3 4];
  DB = [1 2; 3 4; 5 6];
  bad = {
    % inputs                                         outputs  identifier            part of the message
    {X},                                             1, 'usage',              'quorlex_knn (X, DB'
    {X, DB, 0},                                      1, 'badK',               'k must be a whole number'
    {X, DB, 1.5},                                    1, 'badK',               'k must be'
    {X, DB, Inf},                                    1, 'badK',               'k must be'
    {X, DB, NaN},                                    1, 'badK',               'k must be'
    {X, DB, [1 2]},                                  1, 'badK',               'k must be'
    {X, DB, {2}},                                    1, 'badK',               'k must be'
    {X, DB, 2 + 1i},                                 1, 'badK',               'k must be'
    {X, DB, 1, 'Normalize'},                         1, 'badOption',          'name/value pairs'
    {X, DB, 1, 3, true},                             1, 'badOption',          'name/value pairs'
    {X, DB, struct('Normalize', {true, false})},     1, 'badOption',          'one struct'
    {X, DB, 'Normalize', 2},                         1, 'badOption',          'Normalize must be true or false'
    {X, DB, 'LeaveOneOut', 'yes'},                   1, 'badOption',          'LeaveOneOut must be true or false'
    {X, DB, 'EarlyAbandon', []},                     1, 'badOption',          'EarlyAbandon must be true or false'
    {X, DB, 'Normalise', true},                      1, 'unknownOption',      'the options are Normalize, LeaveOneOut'
    {X, DB, 'K', 2},                                 1, 'unknownOption',      'unknown option ''K'''
    {X, X, 'LeaveOneOut', true, 'ExclusionZone', 1}, 1, 'conflictingOptions', 'give one of them'
    {X, X, 'LeaveOneOut', true, 'Exclude', [1 1]},   1, 'conflictingOptions', 'give one of them'
    {X, X, 'ExclusionZone', 1, 'Exclude', [1 1]},    1, 'conflictingOptions', 'give one of them'
    {X, X, 'ExclusionZone', -1},                     1, 'badExclusion',       'ExclusionZone must be a whole number'
    {X, X, 'ExclusionZone', 0.5},                    1, 'badExclusion',       'ExclusionZone'
    {X, X, 'ExclusionZone', NaN},                    1, 'badExclusion',       'ExclusionZone'
    {X, X, 'ExclusionZone', [1 2]},                  1, 'badExclusion',       'ExclusionZone'
    {X, X, 'ExclusionZone', true},                   1, 'badExclusion',       'ExclusionZone'
    {X, DB, 'Exclude', [1 2 3]},                     1, 'badExclusion',       'Exclude must be [first last]'
    {X, DB, 'Exclude', ones(3, 2)},                  1, 'badExclusion',       '(2-by-2)'
    {X, DB, 'Exclude', [1 NaN]},                     1, 'badExclusion',       'Exclude'
    {X, DB, 'Exclude', [1 1.5]},                     1, 'badExclusion',       'Exclude'
    {X, DB, 'Exclude', [true true]},                 1, 'badExclusion',       'Exclude'
    {X, DB, 'Exclude', 'ab'},                        1, 'badExclusion',       'Exclude'
    {X, DB, 'Exclude', [1 2] + 1i},                  1, 'badExclusion',       'Exclude'
    {X, DB, 'LeaveOneOut', true},                    1, 'rowsMismatch',       'they have 2 and 3'
    {X, DB, 'ExclusionZone', 1},                     1, 'rowsMismatch',       'they have 2 and 3'
    {X, [1 2 3], 'EarlyAbandon', false},             1, 'columnsMismatch',    'they have 2 and 3'
    {X, zeros(0, 3)},                                1, 'columnsMismatch',    'they have 2 and 3'
    {single(X), DB},                                 1, 'badX',               'X must be a full real double matrix, but it is a 2x2 single'
    {X + 1i, DB, 2},                                 3, 'badX',               'complex double'
    {X, sparse(DB)},                                 2, 'badDB',              'DB must be a full real double matrix, but it is a 3x2 sparse double'
    {X, int8(DB), 'LeaveOneOut', false},             1, 'badDB',              'int8'
  };
  errors = 0;
  for e = 1:rows(bad)
    errors += expect_front_error('quorlex_knn', bad{e, :});
  end
  % No option is wrong here: LeaveOneOut false with Exclude leaves out
  % Exclude's rows; an empty ExclusionZone or Exclude is the default.
  [i1, d1] = quorlex_knn(X, DB, 'LeaveOneOut', false, 'Exclude', [1 1], 'ExclusionZone', []);
  [i2, d2] = quorlex_knn(X, DB, 'Exclude', [1 1]);
  assert_same_bits([i1 d1], [i2 d2], 'LeaveOneOut false beside Exclude');
  assert_same_bits(i2, [2; 2], 'Exclude [1 1]');
  [i3, d3] = quorlex_knn(X, DB, 'Exclude', []);
  assert_same_bits([i3 d3], [1 0; 2 0], 'Exclude []');
end
