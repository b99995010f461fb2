function check_large_inputs()
  % Inputs far larger than the tables', built so that the four outputs
  % follow from their construction; each setting is [indX earlyAbandon
  % tonormalize] (0 switches on) with its expected result.
  noPair = sqrt(realmax);

  % One row of X against three of DB, dimension 100,000. X repeats
  % -3 -1 1 3, so its mean is exactly 0. DB row 0 is X + 1 (squared distance
  % 100,000, and the same z-normalized row as X); row 1 is X but 2 more at one
  % position (4); row 2 is X but 3 more at position 100 (9), which early
  % abandoning stops after 101 terms once 4 is the best.
  dimension = 100000;
  X = repmat([-3 -1 1 3], 1, dimension / 4);
  DB = [X + 1; X; X];
  DB(2, 54322) += 2;
  DB(3, 101) += 3;
  expect_settings(X, DB, {
    [-1 0 1], [0; 1; 2; 200101]
    [-1 1 1], [0; 1; 2; 300000]
    [1 0 1],  [0; 2; 3; 200000]
    [-1 0 0], [0; 0; 0; 100002]  % normalized, rows 1 and 2 differ at once
    [-1 1 0], [0; 0; 0; 300000]
  });

  % A million rows of dimension 1: DB row j holds j. X's rows 777777.25 and
  % -3 lie closest to DB rows 777777 (0.25) and 0 (3). Normalized, a row of
  % dimension 1 becomes +0 or -0, or NaN when it holds 0, so DB row 1 wins.
  DB = (0:999999)';
  expect_settings([777777.25; -3], DB, {
    [-1 0 1],     [0; 777777; 0.25; 2e6]
    [777777 1 1], [0; 777778; 0.75; 2e6 - 2]
    [-1 0 0],     [0; 1; 0; 2e6]
  });
  % The same million rows as X, against one row of DB: rows 123456 and
  % 123457 lie 0.5 from it, and the first of the two wins.
  expect_settings(DB, 123456.5, {[-1 0 1], [123456; 0; 0.5; 1e6]});
  expect_settings(zeros(0, 1), DB, {[-1 0 1], [0; 0; noPair; 0]});
  % A million rows of dimension 0 against a million: every one of the 10^12
  % pairs is at distance 0 with no term, so the first compared pair wins.
  none = zeros(1e6, 0);
  expect_settings(none, none, {
    [-1 0 1], [0; 0; 0; 0]
    [0 1 0],  [0; 1; 0; 0]   % DB row 0 left out
  });
  printf('dimension 100000, a million rows and dimension 0: every result as constructed\n');
end

function expect_settings(X, DB, settings)
  for k = 1:rows(settings)
    s = settings{k, 1};
    tic;
    got = quorlex(X, DB, s(1), s(2), s(3));
    seconds = toc;
    expected = settings{k, 2};
    assert_same_bits(got, expected, sprintf('%dx%d against %dx%d, setting %s', rows(X), ...
                                            columns(X), rows(DB), columns(DB), mat2str(s)));
    printf('%dx%d against %dx%d, setting %s: %s in %.2f s\n', rows(X), columns(X), rows(DB), ...
           columns(DB), mat2str(s), mat2str(got', 17), seconds);
  end
end
