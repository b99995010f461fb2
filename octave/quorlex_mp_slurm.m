function varargout = quorlex_mp_slurm (T, m, exclusion, tonormalize, varargin)
% QUORLEX_MP_SLURM  quorlex_mp on a Slurm cluster: the windows of the
% series in bands, one job array task per band, the same bits as one call
% on this machine.
%
%   P = quorlex_mp_slurm (T, m, exclusion, tonormalize)
%   P = quorlex_mp_slurm (TA, m, exclusion, tonormalize, TB)
%   P = quorlex_mp_slurm (T, m, exclusion, tonormalize, TB, k)   (TB = []: self-join)
%   [P, L, R] = quorlex_mp_slurm (T, m, exclusion, tonormalize, [], k)
%   ... = quorlex_mp_slurm (..., name, value, ...)   or (..., options_struct)
%
% The inputs and results are those of quorlex_mp (see "help quorlex_mp"):
% one row [pos_1..pos_k dist_1..dist_k] per window of T (or TA), exactly
% what quorlex_mp returns here, bit for bit, with its own errors. It is
% quorlex_mp_submit followed by quorlex_mp_collect, which waits; use those
% two to go on working while the job runs. The options and errors are those
% of quorlex_nn_slurm (see "help quorlex_nn_slurm"), and so is how the job
% runs; each task holds memory of the series' length (times k), never a
% matrix of windows (see "help quorlex_mp_submit").
%
% Example, the matrix profile of a long series s, windows of 100, in 16
% bands of 4 CPUs:
%   P = quorlex_mp_slurm (s, 100, [], 0, 'blocks', 16, 'cpusPerTask', 4);
%
% See also quorlex_mp_submit, quorlex_mp_collect, quorlex_mp, quorlex_nn_slurm.
  if nargin < 4
    error ('quorlex_mp_slurm:usage', ...
           'usage: P = quorlex_mp_slurm (T, m, exclusion, tonormalize[, TB[, k]], options...)');
  end
  % The tasks make L and R only when they are asked for (P alone is faster).
  options = find (cellfun ('isclass', varargin, 'struct'), 1);
  if isempty (options)
    varargin = [varargin, {'sides', nargout > 1}];
  else
    varargin{options}.sides = nargout > 1;
  end
  job = quorlex_mp_submit (T, m, exclusion, tonormalize, varargin{:});
  varargout = cell (1, max (1, nargout));
  [varargout{:}] = quorlex_mp_collect (job);
end
