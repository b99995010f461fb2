function [idx, D, operations] = quorlex_knn (X, DB, varargin)
% QUORLEX_KNN  The k nearest rows of DB to each row of X, exact, with rows
% counted from 1 and NaN where there is none.
%
%   [idx, D] = quorlex_knn(X, DB)
%   [idx, D] = quorlex_knn(X, DB, k)
%   [idx, D] = quorlex_knn(X, DB, k, Name, Value, ...)
%   [idx, D, operations] = quorlex_knn(...)
%
%   For every row i of X, finds the k rows of DB closest to it in Euclidean
%   distance, nearest first, and returns two size(X, 1)-by-k matrices:
%
%     idx         idx(i, j) is the row of DB (counted from 1) that is the
%                 j-th nearest to row i of X; NaN where DB has fewer than j
%                 rows left to compare
%     D           their distances, nearest first (of the z-normalized rows
%                 with 'Normalize', true); NaN where idx is NaN
%     operations  (a third output, when asked for) a size(X, 1)-by-1 column:
%                 the squared differences computed for each row, which
%                 early abandoning makes fewer
%
%   X and DB are full real double matrices, one vector a row, with the same
%   number of columns; X may be DB itself. k is a whole number from 1 up
%   (1 when left out, also when an option name follows X and DB). Of equally
%   distant rows the earlier row of DB comes first. D is, bit for bit, what
%   quorlex_nn gives: the same IEEE doubles on every build.
%
%   Options, as name/value pairs or one struct, names in any case:
%
%     'Normalize'      true: z-normalize every row first (mean 0, sample
%                      standard deviation 1, on copies), so that rows are
%                      compared by shape; a constant row, or one holding NaN
%                      or Inf, then matches nothing. Default false.
%     'LeaveOneOut'    true: row i of X leaves out row i of DB (X and DB have
%                      the same number of rows). Default false. Note that
%                      with X equal to DB and LeaveOneOut false every row
%                      finds itself first, at distance 0, as knnsearch does.
%     'ExclusionZone'  z, a whole number from 0 up (Inf included): row i of X
%                      leaves out the rows j of DB with |i - j| <= z, for X
%                      and DB the windows of one series (the same number of
%                      rows), so that a window does not match its own
%                      overlapping neighbours. z = 0 is LeaveOneOut.
%     'Exclude'        [first last], rows of DB counted from 1, both
%                      included, left out of every row's search; or one such
%                      row per row of X (a size(X, 1)-by-2 matrix). A range
%                      with first > last leaves nothing out.
%     'EarlyAbandon'   true: stop summing a distance as soon as it cannot be
%                      among the k nearest; operations then counts the
%                      squared differences summed. Only the speed and
%                      operations change, never idx or D. Default false:
%                      without it the search runs as a matrix product with a
%                      proven error bound, then the exact sums of the few
%                      pairs that bound leaves in doubt, which is the faster
%                      way on rows of 8 values and more.
%     'Progress'       true: a call that lasts over 2 s prints how far it is,
%                      about once a second, a line each (the share of the
%                      pairs of rows compared, the time so far and the time
%                      left), and a last line when done; a shorter call
%                      prints nothing. Default false. Only the printing
%                      changes, never idx, D or operations.
%
%   LeaveOneOut, ExclusionZone and Exclude each say which rows to leave out:
%   give at most one of them.
%
%   Where it differs from MATLAB's knnsearch, and why:
%
%     - The order of the arguments: knnsearch(data, queries) is ours
%       quorlex_knn(queries, data), that of the modules it runs on.
%     - Euclidean distance only, always exact (no 'Distance', no search
%       trees: every row of DB is compared, with early abandoning).
%     - 'Normalize' z-normalizes each row (the shape of a window of a
%       series); knnsearch's 'Standardize' scales each column instead.
%     - Where fewer than k rows are left to compare, the columns past them
%       are NaN, so the result is always size(X, 1)-by-k.
%     - Ties: the earlier row of DB first; there is no 'IncludeTies'.
%     - The leaving out of rows (LeaveOneOut, ExclusionZone, Exclude) and
%       the operations output are ours.
%
%   quorlex_knn runs on the building block quorlex_nn (rows counted from 0,
%   0 meaning ON, one output matrix). A neighbour at row 1 of DB whose
%   distance rounds to 1.3407807929942596e154 (sqrt(realmax)) cannot be told
%   from none there, and reads as NaN: the search starts from that distance.
%
%   Example, classification by a vote of the 5 nearest, each row of the
%   data leaving itself out:
%
%     idx = quorlex_knn(features, features, 5, 'LeaveOneOut', true);
%     predicted = mode(labels(idx), 2);
%     accuracy = mean(predicted == labels)
%
%   Example, a long search that says how far it is:
%
%     idx = quorlex_knn(queries, data, 10, 'Progress', true);
%     %  37.5% done, 0:03 so far, 0:05 left
%     %  ...
%     % 100.0% done in 0:08
%
%   Example, worked:
%
%     DB = [1 1 1; 2 0 0; 0 0 0.5];
%     [idx, D] = quorlex_knn([0 0 0], DB, 2)
%     % idx = [3 1], D = [0.5 sqrt(3)]
%     [idx, D] = quorlex_knn(DB, DB, 'LeaveOneOut', true)
%     % idx = [3; 1; 1], D = [1.5; sqrt(3); 1.5]
%
%   Errors have identifiers quorlex_knn:*: usage (fewer than two inputs),
%   badK, badOption (a value of the wrong kind, or options that are not
%   name/value pairs or one struct), unknownOption, conflictingOptions,
%   badExclusion (ExclusionZone or Exclude), rowsMismatch (LeaveOneOut or
%   ExclusionZone with X and DB of different row counts), columnsMismatch,
%   and those of quorlex_nn under quorlex_knn's name: badX, badDB,
%   tooLarge, outOfMemory, interrupted (Ctrl-C), internal.
%
%   See also quorlex_profile, quorlex_nn.

  if nargin < 2
    error ('quorlex_knn:usage', 'usage: [idx, D, operations] = quorlex_knn (X, DB, k, Name, Value, ...)');
  end
  k = 1;
  args = varargin;
  if ~isempty (args) && ~(ischar (args{1}) || isstring (args{1}) || isstruct (args{1}))
    k = args{1};
    args = args(2:end);
    if ~(is_whole_number (k, 1) && isfinite (k))
      error ('quorlex_knn:badK', 'k must be a whole number from 1 up');
    end
  end
  defaults = struct ('Normalize', false, 'LeaveOneOut', false, 'ExclusionZone', [], 'Exclude', [], ...
                     'EarlyAbandon', false, 'Progress', false);
  options = named_options (args, defaults, 'quorlex_knn', 'unknownOption');
  for name = {'Normalize', 'LeaveOneOut', 'EarlyAbandon', 'Progress'}
    if ~is_true_or_false (options.(name{1}))
      error ('quorlex_knn:badOption', 'option %s must be true or false', name{1});
    end
  end
  if size (X, 2) ~= size (DB, 2)
    error ('quorlex_knn:columnsMismatch', 'X and DB must have the same number of columns, but they have %d and %d', ...
           size (X, 2), size (DB, 2));
  end
  [from, to] = left_out (options, size (X, 1), size (DB, 1));

  % The building block's switches: 0 is ON.
  try
    R = quorlex_nn (X, DB, from, to, ~options.EarlyAbandon, ~options.Normalize, double (k), ...
                    logical (options.Progress));
  catch err
    building_block_error (err, 'quorlex_nn', 'quorlex_knn');
  end
  [idx, D] = neighbours_from (R, k);
  if nargout > 2
    operations = R(:, end);
  end
end

function [from, to] = left_out (options, n, db_rows)
  % Each row's rows of DB left out, as quorlex_nn's half-open ranges counted
  % from 0; NaN leaves nothing out.
  zone = options.ExclusionZone;
  exclude = options.Exclude;
  if options.LeaveOneOut + ~isempty (zone) + ~isempty (exclude) > 1
    error ('quorlex_knn:conflictingOptions', ...
           'LeaveOneOut, ExclusionZone and Exclude each say which rows to leave out: give one of them');
  end
  if ~isempty (zone) && ~is_whole_number (zone, 0)
    error ('quorlex_knn:badExclusion', 'option ExclusionZone must be a whole number from 0 up (Inf included)');
  end
  if options.LeaveOneOut
    zone = 0;
  end
  from = NaN;
  to = NaN;
  if ~isempty (zone)
    if n ~= db_rows
      error ('quorlex_knn:rowsMismatch', ...
             'LeaveOneOut and ExclusionZone need X and DB of the same number of rows, but they have %d and %d', ...
             n, db_rows);
    end
    i = (0:n - 1)';
    from = i - zone;
    to = i + zone + 1;
  elseif ~isempty (exclude)
    if ~(isnumeric (exclude) && isreal (exclude) && ismatrix (exclude) && size (exclude, 2) == 2 ...
         && any (size (exclude, 1) == [1 n]) && all (exclude(:) == fix (exclude(:))))
      error ('quorlex_knn:badExclusion', ...
             'option Exclude must be [first last] or one such row per row of X (%d-by-2), whole numbers of rows of DB counted from 1', ...
             n);
    end
    from = double (exclude(:, 1)) - 1;
    to = double (exclude(:, 2));
  end
end

%!function assert_bits (got, want)
%!  if ! (isequal (size (got), size (want))
%!        && isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')))
%!    error ('got [%s], want [%s]', sprintf (' %.17g', got), sprintf (' %.17g', want));
%!  end
%!endfunction

%!test
%! % The worked examples of the help text; 0.5, 1.5 and sqrt (3) are exact.
%! DB = [1 1 1; 2 0 0; 0 0 0.5];
%! [idx, D] = quorlex_knn ([0 0 0], DB, 2);
%! assert_bits ([idx D], [3 1 0.5 sqrt(3)]);
%! [idx, D] = quorlex_knn (DB, DB, 'LeaveOneOut', true);
%! assert_bits ([idx D], [3 1.5; 1 sqrt(3); 1 1.5]);

%!test
%! % Fewer rows left than k: NaN in both; the operations as quorlex_nn's.
%! DB = [1 1 1; 2 0 0; 0 0 0.5];
%! [idx, D, ops] = quorlex_knn ([0 0 0; 1 1 1], DB, 3, 'Exclude', [2 3], 'EarlyAbandon', false);
%! assert_bits ([idx D], [1 NaN NaN sqrt(3) NaN NaN; 1 NaN NaN 0 NaN NaN]);
%! assert_bits (ops, [3; 3]);

%!error id=quorlex_knn:usage quorlex_knn (1)
%!error id=quorlex_knn:badK quorlex_knn ([1 2], [1 2], 0)
%!error id=quorlex_knn:unknownOption quorlex_knn ([1 2], [1 2], 'Distance', 'cityblock')
%!error id=quorlex_knn:conflictingOptions quorlex_knn ([1 2], [1 2], 'LeaveOneOut', true, 'Exclude', [1 1])
%!error id=quorlex_knn:badOption quorlex_knn ([1 2], [1 2], 'Progress', 2)
%!error id=quorlex_knn:badX quorlex_knn (single ([1 2]), [1 2])
