function job = quorlex_mp_submit (T, m, exclusion, tonormalize, varargin)
% QUORLEX_MP_SUBMIT  Submits a quorlex_mp matrix profile to a Slurm cluster
% and returns at once.
%
%   job = quorlex_mp_submit (T, m, exclusion, tonormalize)
%   job = quorlex_mp_submit (TA, m, exclusion, tonormalize, TB)
%   job = quorlex_mp_submit (..., name, value, ...)   or (..., options_struct)
%   P = quorlex_mp_collect (job)                      waits and returns the result
%
% The inputs are those of quorlex_mp (k = 1: P only) and are checked by it
% before anything is submitted. The windows of T (or TA), the rows of the
% distance matrix, are cut into bands, one Slurm job array task a band;
% quorlex_mp_collect (job) waits for the bands and returns their rows one
% under the other: exactly the bits that one call of quorlex_mp on this
% machine returns. Each task computes its band as quorlex_nn on its
% windows against every window of T (or TB), which quorlex_mp's result is,
% bit for bit: it holds that matrix of windows, numel (T) * m doubles, not
% memory of the series' length only. The options, the job and the errors
% are those of quorlex_nn_submit (see "help quorlex_nn_slurm"; the
% identifiers are quorlex_nn_slurm's too).
%
% See also quorlex_mp_slurm, quorlex_mp_collect, quorlex_mp.
  if nargin < 4
    error ('quorlex_mp_slurm:usage', ...
           'usage: job = quorlex_mp_submit (T, m, exclusion, tonormalize[, TB], options...)');
  end
  TB = {};
  if ~isempty (varargin) && ~ischar (varargin{1}) && ~isstruct (varargin{1})
    TB = varargin(1);
    varargin(1) = [];
  end
  options = slurm_options (varargin);
  check_with_quorlex_mp (T, m, exclusion, tonormalize, TB);
  m = double (m);
  if isempty (exclusion)
    exclusion = ceil (m / 4);
  end
  search = struct ('kind', 'mp', 'T', T(:), 'TB', [], 'm', m, 'exclusion', double (exclusion), ...
                   'tonormalize', tonormalize);
  if ~isempty (TB)
    search.TB = TB{1}(:);
  end
  % Each band's first window, counted from 0.
  blockInputs = @(rows) struct ('firstWindow', rows(1) - 1);
  job = submit_job (search, blockInputs, numel (T) - m + 1, 2, [], options);
end

% quorlex_mp's own checks, on inputs that cost no search: each real series
% cut to its first window when m is a length it has (a complex one is not
% cut: Octave would drop a zero imaginary part). Bad inputs fail the cut
% call; the whole call then fails as one on this machine does, at once and
% with its own message (which names the input's size).
function check_with_quorlex_mp (T, m, exclusion, tonormalize, TB)
  series = [{T}, TB];
  if isnumeric (m) && isscalar (m) && isreal (m) && m >= 1 && m == fix (m)
    for s = 1:numel (series)
      if isvector (series{s}) && isreal (series{s}) && numel (series{s}) > m
        series{s} = series{s}(1:m);
      end
    end
  end
  try
    quorlex_mp (series{1}, m, exclusion, tonormalize, series{2:end});
  catch
    quorlex_mp (T, m, exclusion, tonormalize, TB{:});
  end
end
