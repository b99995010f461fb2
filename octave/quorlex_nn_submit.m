function job = quorlex_nn_submit (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize, varargin)
% QUORLEX_NN_SUBMIT  Submits a quorlex_nn search to a Slurm cluster and
% returns at once.
%
%   job = quorlex_nn_submit (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize)
%   job = quorlex_nn_submit (..., name, value, ...)   or (..., options_struct)
%   R = quorlex_nn_collect (job)                      waits and returns the result
%
% The inputs are those of quorlex_nn and are checked by it before anything
% is submitted. The rows of X are cut into blocks; one Slurm job array with
% a task per block runs quorlex_nn on each block's rows on the cluster's
% nodes. quorlex_nn_collect (job) waits for the blocks and returns their
% results one under the other: exactly the bits that one call of
% quorlex_nn on this machine returns. The options are those of
% quorlex_nn_slurm (see "help quorlex_nn_slurm").
%
% JOB is a struct: id (Slurm's job id, as text), name (the Slurm job
% name, quorlex_nn-TOKEN), token (32 random hex digits, also in the job
% directory's token.txt), directory (the job directory), blocks, firstRows
% (the first row of each block, counted from 1), rows, keep, timeout,
% stallTimeout, cancelTimeout (and localResult, the answer for an X
% without rows, which needs no job). Submitting makes the job directory and writes
% the inputs into it; quorlex_nn_collect removes it after a successful
% collect unless the option keep is true.
%
% The tasks run this host's own program: octave-cli under Octave, and
% "matlab -batch" under MATLAB, a path that has not been tested.
%
% See also quorlex_nn_slurm, quorlex_nn_collect, quorlex_nn.
  if nargin < 6
    error ('quorlex_nn_slurm:usage', ...
           'usage: job = quorlex_nn_submit (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize, options...)');
  end
  [options, given] = slurm_options (varargin);
  if any (strcmp (given, 'sides'))
    error ('quorlex_nn_slurm:badOption', 'the option sides is quorlex_mp_submit''s (a self-join''s L and R)');
  end
  local = check_with_quorlex_nn (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize);
  search = struct ('kind', 'nn', 'DB', DB, 'earlyAbandon', earlyAbandon, 'tonormalize', tonormalize);
  % Each block's rows of X, with its slice of per-row bounds.
  blockInputs = @(rows) struct ('X', X(rows, :), 'excludeFrom', bound_slice (excludeFrom, rows), ...
                                'excludeTo', bound_slice (excludeTo, rows));
  job = submit_job (search, blockInputs, size (X, 1), 3, local, options);
end

% quorlex_nn's own checks, with its own messages, on inputs that cost no
% search: X and the switches against a DB without rows (which returns the
% answer for an X without rows), DB against an X without rows.
function local = check_with_quorlex_nn (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize)
  noRows = zeros (0, size (X, 2));
  quorlex_nn (X, noRows, 0, 0, 1, 1);
  quorlex_nn (noRows, DB, 0, 0, 1, 1);
  local = quorlex_nn (X, noRows, excludeFrom, excludeTo, earlyAbandon, tonormalize);
end

function slice = bound_slice (bound, rows)
  if isscalar (bound)
    slice = bound;
  else
    slice = bound(rows);
  end
end
