function [P, I, PL, IL, PR, IR] = quorlex_profile (T, m, varargin)
% QUORLEX_PROFILE  The matrix profile of a series, exact, with windows
% counted from 1 and NaN where there is no neighbour; its left and right
% profiles; or the join of two series.
%
%   [P, I] = quorlex_profile(T, m)
%   [P, I] = quorlex_profile(T, m, Name, Value, ...)
%   [P, I, PL, IL, PR, IR] = quorlex_profile(T, m, ...)
%
%   Window i of the series T is T(i:i+m-1), counted from 1; T has
%   n = numel(T) - m + 1 windows. For every window, finds the K windows
%   closest to it in Euclidean distance (of the z-normalized windows unless
%   'Normalize' is false), nearest first, leaving out the windows j with
%   |i - j| <= ExclusionZone so that a window does not match its own
%   overlapping neighbours, and returns n-by-K matrices:
%
%     P    the distances, nearest first: the matrix profile (its K columns)
%     I    the windows they belong to (their first value in T), counted
%          from 1
%     PL   the left profile and IL its windows: the K nearest among the
%          earlier windows, j < i - ExclusionZone
%     PR   the right profile and IR its windows: the K nearest among the
%          later windows, j > i + ExclusionZone
%
%   NaN in a distance and its window where there is none (the first windows
%   have no left neighbour, the last no right one; a window holding NaN or
%   Inf, or a constant window under normalization, has none and is nobody's
%   neighbour). PL, IL, PR and IR are computed only when asked for, in the
%   same call. Of equally distant windows the earlier comes first. The
%   distances are, bit for bit, those of quorlex_mp.
%
%   T (and B) are full real double vectors, row or column; m is a whole
%   number from 1 to numel(T).
%
%   Options, as name/value pairs or one struct, names in any case:
%
%     'K'              how many neighbours per window, a whole number from
%                      1 up. Default 1.
%     'ExclusionZone'  a whole number from 0 up (Inf included). Default
%                      ceil(m/4), the zone the matrix-profile libraries use.
%     'Normalize'      true: z-normalize every window (mean 0, sample
%                      standard deviation 1), compare shapes; false: raw
%                      values. Default true.
%     'B'              a second series: the AB-join, each window of T
%                      against every window of B (I counts B's windows), no
%                      window left out; ExclusionZone and the left and right
%                      profiles are then refused.
%     'Progress'       true: a call that lasts over 2 s prints how far it is,
%                      about once a second, a line each (the share of the
%                      pairs of windows compared, the time so far and the
%                      time left), and a last line when done; a shorter
%                      call prints nothing. Default false. Only the printing
%                      changes, never the results.
%
%   Where it differs from the Python matrix-profile libraries, and why:
%
%     - Windows count from 1, as everything in Octave and MATLAB, and no
%       neighbour is NaN (theirs: from 0, and -1 with an infinite
%       distance).
%     - The distance scale. We z-normalize with the sample standard
%       deviation (divided by m - 1), as quorlex and Octave's std do; the
%       libraries use the population one (divided by m), so their distances
%       are ours times sqrt(m/(m-1)):
%
%         P_libraries = P * sqrt(m / (m - 1));   % normalized profiles only
%
%       Raw ('Normalize', false) distances are the same in both.
%     - Exact: every distance that decides a neighbour is summed term by
%       term, the same bits on every build; distances updated along the
%       diagonals alone differ from those in the last digits.
%     - K nearest per window, and left and right profiles of K each.
%
%   quorlex_profile runs on the building block quorlex_mp (windows counted
%   from 0, 0 meaning ON, one output matrix [pos dist]).
%
%   Motif, discord and a time-series chain of a series s, windows of 50:
%
%     [P, I, PL, IL, PR, IR] = quorlex_profile(s, 50);
%     [~, motif] = min(P);        % windows motif and I(motif) are most alike
%     [~, discord] = max(P);      % the window least like any other
%     % a chain: each window's right neighbour whose left neighbour is it
%     chain = 1;
%     while ~isnan(IR(chain(end))) && IL(IR(chain(end))) == chain(end)
%       chain(end+1) = IR(chain(end));
%     end
%
%   Example, the profile of a long series, saying how far it is:
%
%     [P, I] = quorlex_profile(s, 100, 'Progress', true);
%     %  37.5% done, 0:03 so far, 0:05 left
%     %  ...
%     % 100.0% done in 0:08
%
%   Example, worked (windows 1 and 4 are equal; raw values):
%
%     [P, I] = quorlex_profile([1 2 3 1 2 3 9], 3, 'ExclusionZone', 0, 'Normalize', false)
%     % P = [0; sqrt(6); sqrt(6); 0; sqrt(38)], I = [4; 1; 1; 1; 1]
%
%   Errors have identifiers quorlex_profile:*: usage (fewer than two
%   inputs), badK, badOption (a value of the wrong kind, or options that
%   are not name/value pairs or one struct), unknownOption,
%   conflictingOptions, badExclusion, and those of quorlex_mp under
%   quorlex_profile's name: badT, badTB (option B), badWindow,
%   windowTooLong, tooLarge, outOfMemory, interrupted (Ctrl-C), internal.
%
%   See also quorlex_knn, quorlex_mp.

  if nargin < 2
    error ('quorlex_profile:usage', ...
           'usage: [P, I, PL, IL, PR, IR] = quorlex_profile (T, m, Name, Value, ...)');
  end
  defaults = struct ('K', 1, 'ExclusionZone', [], 'Normalize', true, 'B', [], 'Progress', false);
  [options, given] = named_options (varargin, defaults, 'quorlex_profile', 'unknownOption');
  k = options.K;
  if ~(is_whole_number (k, 1) && isfinite (k))
    error ('quorlex_profile:badK', 'option K must be a whole number from 1 up');
  end
  zone = options.ExclusionZone;   % [] gives quorlex_mp's ceil(m/4)
  if ~isempty (zone) && ~is_whole_number (zone, 0)
    error ('quorlex_profile:badExclusion', 'option ExclusionZone must be a whole number from 0 up (Inf included)');
  end
  for name = {'Normalize', 'Progress'}
    if ~is_true_or_false (options.(name{1}))
      error ('quorlex_profile:badOption', 'option %s must be true or false', name{1});
    end
  end
  normalize = options.Normalize;
  progress = logical (options.Progress);
  join = any (strcmp (given, 'B'));
  if join && isempty (options.B)
    error ('quorlex_profile:badTB', 'option B must be a series, but it is empty');
  end
  if join && ~isempty (zone)
    error ('quorlex_profile:conflictingOptions', ...
           'ExclusionZone is for a self-join: the join with B leaves no window out');
  end
  if join && nargout > 2
    error ('quorlex_profile:conflictingOptions', ...
           'the left and right profiles are for a self-join: the join with B has none');
  end

  % The building block's switch: 0 is ON; TB = [] is a self-join.
  try
    if nargout > 2
      [R, left, right] = quorlex_mp (T, m, zone, ~normalize, [], double (k), progress);
    else
      R = quorlex_mp (T, m, zone, ~normalize, options.B, double (k), progress);
    end
  catch err
    % quorlex_mp names a join's series TA and TB.
    building_block_error (err, 'quorlex_mp', 'quorlex_profile', {'TA', 'T'; 'TB', 'B'});
  end
  [I, P] = neighbours_from (R, k);
  if nargout > 2
    [IL, PL] = neighbours_from (left, k);
    [IR, PR] = neighbours_from (right, k);
  end
end

%!function assert_bits (got, want)
%!  if ! (isequal (size (got), size (want))
%!        && isequal (typecast (got(:), 'uint64'), typecast (want(:), 'uint64')))
%!    error ('got [%s], want [%s]', sprintf (' %.17g', got), sprintf (' %.17g', want));
%!  end
%!endfunction

%!test
%! % The worked example of the help text.
%! [P, I] = quorlex_profile ([1 2 3 1 2 3 9], 3, 'ExclusionZone', 0, 'Normalize', false);
%! assert_bits ([P I], [0 4; sqrt(6) 1; sqrt(6) 1; 0 1; sqrt(38) 1]);

%!test
%! % Left and right: the first window has no left neighbour, the last no
%! % right one; each side's nearest is the nearer of the two for P.
%! [P, I, PL, IL, PR, IR] = quorlex_profile ([1 2 3 1 2 3 9], 3, 'ExclusionZone', 0, 'Normalize', false);
%! assert_bits ([PL(1) IL(1) PR(end) IR(end)], [NaN NaN NaN NaN]);
%! assert_bits ([IL(4) PL(4) IR(1) PR(1)], [1 0 4 0]);
%! assert_bits (P, min (PL, PR));

%!error id=quorlex_profile:usage quorlex_profile ([1 2 3])
%!error id=quorlex_profile:badK quorlex_profile ([1 2 3], 2, 'K', 0)
%!error id=quorlex_profile:badOption quorlex_profile ([1 2 3], 2, 'Progress', [])
%!error id=quorlex_profile:conflictingOptions [P, I, PL] = quorlex_profile ([1 2 3], 2, 'B', [3 2 1]);
%!error id=quorlex_profile:badWindow quorlex_profile ([1 2 3], 1.5)
