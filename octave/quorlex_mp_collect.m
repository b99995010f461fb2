function P = quorlex_mp_collect (job, varargin)
% QUORLEX_MP_COLLECT  Waits for a job of quorlex_mp_submit and returns its
% result: one row [posDB dist] per window, exactly the bits of one
% quorlex_mp call on this machine.
%
%   P = quorlex_mp_collect (job)
%   P = quorlex_mp_collect (job, 'timeout', seconds, 'stallTimeout', seconds)
%
% It is quorlex_nn_collect, which waits, checks and merges any job of these
% functions: see "help quorlex_nn_collect" for the limits and the errors.
%
% See also quorlex_mp_submit, quorlex_mp_slurm.
  P = quorlex_nn_collect (job, varargin{:});
end
