function quorlex_demo()
  % QUORLEX_DEMO  quorlex on a random walk with a pattern planted twice.
  %
  % The series is cut into windows of m steps: the windows of the first
  % half are the rows of X, those of the second half the rows of DB.
  % quorlex, on z-normalized windows, finds the closest pair: the two
  % planted copies, although the second is shifted, scaled and noisy.
  n = 4000;                 % steps of the random walk
  m = 60;                   % window length
  first = 700;              % where the pattern is planted, 1-based steps
  second = 2900;
  randn('state', 7);
  series = cumsum(randn(n, 1));
  pattern = cumsum(randn(m, 1));
  series(first:first + m - 1) = pattern;
  series(second:second + m - 1) = 40 + 2.5 * pattern + 0.05 * randn(m, 1);

  half = n / 2;
  starts = (1:half - m + 1)';             % window starts within a half
  X = series(starts + (0:m - 1));         % one window per row
  DB = series(half + starts + (0:m - 1));

  % indX -1 leaves no row out; 0 switches a feature on.
  r = quorlex(X, DB, -1, 0, 0);           % early abandoning on, z-normalization on
  full = quorlex(X, DB, -1, 1, 0);        % early abandoning off

  printf('Random walk of %d steps, a %d-step pattern planted at steps %d and %d\n', ...
         n, m, first, second);
  printf('(the second copy shifted by 40, scaled by 2.5, with noise).\n');
  printf('Windows of %d steps: %d from the first half (X), %d from the second (DB), %d pairs.\n\n', ...
         m, rows(X), rows(DB), rows(X) * rows(DB));
  printf('Closest pair of z-normalized windows:\n');
  printf('  X row %d (0-based): the window starting at step %d\n', r(1), r(1) + 1);
  printf('  DB row %d (0-based): the window starting at step %d\n', r(2), half + r(2) + 1);
  printf('  distance %.17g\n\n', r(3));
  printf('Squared differences computed: %d with early abandoning, %d without;\n', r(4), full(4));
  printf('early abandoning saved %.1f%% of the work and changed nothing else: %s.\n', ...
         100 * (1 - r(4) / full(4)), yes_no(isequal(r(1:3), full(1:3))));
  printf('Found the planted pair: %s.\n', ...
         yes_no(r(1) + 1 == first && half + r(2) + 1 == second));
end

function text = yes_no(condition)
  if condition
    text = 'yes';
  else
    text = 'no';
  end
end
