function [P, L, R] = quorlex_mp_collect (job, varargin)
% QUORLEX_MP_COLLECT  Waits for a job of quorlex_mp_submit and returns its
% result: exactly the bits of one quorlex_mp call on this machine.
%
%   P = quorlex_mp_collect (job)
%   [P, L, R] = quorlex_mp_collect (job)     a self-join submitted with 'sides', true
%   ... = quorlex_mp_collect (job, 'timeout', seconds, 'stallTimeout', seconds)
%
% It is quorlex_nn_collect, which waits, checks and merges any job of these
% functions: see "help quorlex_nn_collect" for the limits and the errors.
% L and R of an AB-join fail with quorlex_mp's own error
% (quorlex_mp:joinHasNoSides); of a self-join submitted without sides,
% with quorlex_mp_slurm:noSides, before any wait.
%
% See also quorlex_mp_submit, quorlex_mp_slurm.
  if nargout > 1 && isstruct (job) && isfield (job, 'sides') && ~job.sides
    if ~job.selfJoin
      % quorlex_mp's own refusal, on the smallest AB-join.
      results = cell (1, nargout);
      [results{:}] = quorlex_mp (0, 1, 0, 1, 0);
    end
    error ('quorlex_mp_slurm:noSides', ...
           'job %s was submitted without its L and R: submit it with ''sides'', true', job.id);
  end
  whole = quorlex_nn_collect (job, varargin{:});
  width = 2 * job.k;
  P = whole(:, 1:width);
  if nargout > 1
    L = whole(:, width + 1:2 * width);
    R = whole(:, 2 * width + 1:end);
  end
end
