function job = quorlex_mp_submit (T, m, exclusion, tonormalize, varargin)
% QUORLEX_MP_SUBMIT  Submits a quorlex_mp matrix profile to a Slurm cluster
% and returns at once.
%
%   job = quorlex_mp_submit (T, m, exclusion, tonormalize)
%   job = quorlex_mp_submit (TA, m, exclusion, tonormalize, TB)
%   job = quorlex_mp_submit (T, m, exclusion, tonormalize, TB, k)   (TB = []: self-join)
%   job = quorlex_mp_submit (..., 'sides', true)      a self-join's L and R too
%   job = quorlex_mp_submit (..., name, value, ...)   or (..., options_struct)
%   P = quorlex_mp_collect (job)                      waits and returns the result
%   [P, L, R] = quorlex_mp_collect (job)              (a job with sides)
%
% The inputs are those of quorlex_mp and are checked by it before anything
% is submitted (with 'sides', true as if L and R were asked for). The
% windows of T (or TA), the rows of the distance matrix, are cut into
% bands, one Slurm job array task a band; quorlex_mp_collect (job) waits
% for the bands and returns their rows one under the other: exactly the
% bits that one call of quorlex_mp on this machine returns. A task computes
% its band with quorlex_mp on pieces of the series, so it holds memory of
% the series' length (times k), never a matrix of windows: an AB-join's
% band against TB; a self-join's band against the windows before its zone,
% against those after it, and a self-join of the windows in between, its
% lists merged. The other options, the job and the errors are those of
% quorlex_nn_submit (see "help quorlex_nn_slurm"; the identifiers are
% quorlex_nn_slurm's too).
%
% See also quorlex_mp_slurm, quorlex_mp_collect, quorlex_mp.
  if nargin < 4
    error ('quorlex_mp_slurm:usage', ...
           'usage: job = quorlex_mp_submit (T, m, exclusion, tonormalize[, TB[, k]], options...)');
  end
  inputs = {};
  while numel (inputs) < 2 && ~isempty (varargin) && ~ischar (varargin{1}) && ~isstruct (varargin{1})
    inputs{end + 1} = varargin{1};
    varargin(1) = [];
  end
  options = slurm_options (varargin);
  check_with_quorlex_mp (T, m, exclusion, tonormalize, inputs, 1 + 2 * options.sides);
  m = double (m);
  if isempty (exclusion)
    exclusion = ceil (m / 4);
  end
  search = struct ('kind', 'mp', 'T', T(:), 'TB', [], 'm', m, 'exclusion', double (exclusion), ...
                   'tonormalize', tonormalize, 'k', 1, 'sides', options.sides);
  if ~isempty (inputs)
    search.TB = inputs{1}(:);
  end
  if numel (inputs) > 1
    search.k = double (inputs{2});
  end
  % Each band's first window, counted from 0.
  blockInputs = @(rows) struct ('firstWindow', rows(1) - 1);
  job = submit_job (search, blockInputs, numel (T) - m + 1, 2 * search.k * (1 + 2 * search.sides), [], ...
                    options);
  job.k = search.k;
  job.sides = search.sides;
  job.selfJoin = isempty (search.TB);
end

% quorlex_mp's own checks, asked for as many results as the tasks make, on
% inputs that cost no search: each real series cut to its first window when
% m is a length it has (a complex one is not cut: Octave would drop a zero
% imaginary part). Bad inputs fail the cut call; the whole call then fails
% as one on this machine does, at once and with its own message (which
% names the input's size).
function check_with_quorlex_mp (T, m, exclusion, tonormalize, inputs, outputs)
  series = [{T}, inputs(1:min (1, end))];
  if isnumeric (m) && isscalar (m) && isreal (m) && m >= 1 && m == fix (m)
    for s = 1:numel (series)
      if isvector (series{s}) && isreal (series{s}) && numel (series{s}) > m
        series{s} = series{s}(1:m);
      end
    end
  end
  results = cell (1, outputs);
  try
    [results{:}] = quorlex_mp (series{1}, m, exclusion, tonormalize, series{2:end}, inputs{2:end});
  catch
    [results{:}] = quorlex_mp (T, m, exclusion, tonormalize, inputs{:});
  end
end
