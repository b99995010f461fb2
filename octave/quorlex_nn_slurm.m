function R = quorlex_nn_slurm (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize, varargin)
% QUORLEX_NN_SLURM  quorlex_nn on a Slurm cluster: the rows of X in blocks,
% one job array task per block, the same bits as one call on this machine.
%
%   R = quorlex_nn_slurm (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize)
%   R = quorlex_nn_slurm (..., name, value, ...)   or (..., options_struct)
%
% The inputs and R are those of quorlex_nn (see "help quorlex_nn"): R is
% size(X, 1)-by-3, [posDB dist operations] for each row of X, and is
% exactly what quorlex_nn (X, DB, excludeFrom, excludeTo, earlyAbandon,
% tonormalize) returns here, bit for bit. It is quorlex_nn_submit followed
% by quorlex_nn_collect, which waits; use those two to go on working while
% the job runs.
%
% How it runs: the inputs are written once into a new job directory
% (Octave's binary format, every bit kept); sbatch submits one job array,
% --array=0-(B-1) --requeue, whose task b runs this host's own program
% (octave-cli) on the nodes, reads block b's rows of X and DB, calls
% quorlex_nn with as many threads as it has CPUs, and writes its result
% under a name of its own, renamed into place. The client polls for the
% results and merges them once each block is there, whole, exactly once.
% A node lost mid-task makes Slurm requeue its tasks and the answer is the
% same. No process of quorlex listens on a port: Slurm carries everything,
% authenticated by munge.
%
% Options (names in any case):
%   jobDirectory    the job directory, which must not exist yet (it is made
%                   by this call, and a name made at the same moment by
%                   another is refused); it must be on a file system that
%                   every node sees under the same name. Made readable by
%                   its owner only (mode 0700). Default: a new
%                   quorlex_nn-<date>-<random hex> folder in the current
%                   folder, drawn from /dev/urandom: the caller's rand,
%                   randn and randi are left as they were.
%   keep            true keeps the job directory after a successful
%                   collect (default false: removed). After an error it is
%                   always kept, for its logs (log-B.txt per block).
%   blocks          how many blocks (tasks); at most the rows of X.
%                   Default: twice the tasks the cluster (or the
%                   partition) runs at once, at most 1000.
%   partition       sbatch --partition (default: the cluster's default)
%   cpusPerTask     sbatch --cpus-per-task, and the threads each task's
%                   quorlex_nn runs on (default 1)
%   timeLimit       sbatch --time: Slurm's form ('30', '1:30:00',
%                   '2-00:00:00') or a whole number of minutes (default:
%                   the partition's)
%   sbatchArguments more sbatch arguments, a cell array with one argument
%                   a cell, e.g. {'--account=proj', '--qos=long'}; each is
%                   passed as it is, never read by a shell
%   timeout         seconds to wait for the whole result (default Inf)
%   stallTimeout    seconds to wait while the job makes no progress (no
%                   result comes, none of its tasks runs) and no node of
%                   its partitions can run it: down, drained, or the
%                   controller not answering (default 600)
%   cancelTimeout   seconds to wait until a cancelled job is confirmed
%                   gone from the queue (default 30)
%   hostProgram     the program the tasks run (default: this host's own,
%                   e.g. /usr/bin/octave-cli)
%
% What a node needs: Slurm and munge as the cluster has them; the host
% program at the same place; the quorlex package installed where this
% session loads it from (the tasks put the same folders on their path: a
% shared installation, or the same one on every node); the job directory's
% file system.
%
% The job is named quorlex_nn-TOKEN, TOKEN 32 random hex digits also
% written into its directory: the client asks the queue and cancels by
% that name, never by the job id alone, and a task writes nothing into a
% directory without its token. Each result carries a digest of its bits,
% the token and its block, checked before it is merged.
%
% Errors (the client goes on after each; the job is cancelled, and its
% directory kept, for every one after submission):
%   quorlex_nn_slurm:timeout    blocks missing when the timeout is up, named
%                               with the job id (e.g. every node lost)
%   quorlex_nn_slurm:stalled    no progress for stallTimeout s while no node
%                               can run the job (down, drained)
%   quorlex_nn_slurm:task       a task failed inside the host: its block
%                               and the first line of its log
%   quorlex_nn_slurm:lost       tasks that left the queue without a result
%   quorlex_nn_slurm:badResult  a result file not whole, not the block's
%                               shape, or with a digest that does not match;
%                               nothing is merged
%   quorlex_nn_slurm:notCancelled  the cancel after an error was not
%                               confirmed: the message says what is known
%                               (the job may still run; its directory is
%                               kept)
%   quorlex_nn_slurm:sbatch     sbatch refused the job (its message)
%   quorlex_nn_slurm:badOption  an unknown option or a bad value
%   quorlex_nn_*                quorlex_nn's own checks of the inputs
% Ctrl-C cancels the job (scancel, confirmed as above) whenever it comes
% after sbatch was called, and before that removes the job directory; the
% cancelling runs in a process that a second Ctrl-C does not stop.
%
% MATLAB: the same files run there and tasks run "matlab -batch"; that
% path has not been tested.
%
% Example, leave-one-out over the rows of D on 8 tasks of 4 CPUs:
%   n = size (D, 1);
%   R = quorlex_nn_slurm (D, D, (0:n-1)', (1:n)', 0, 0, ...
%                         'blocks', 8, 'cpusPerTask', 4, 'partition', 'batch');
%
% See also quorlex_nn_submit, quorlex_nn_collect, quorlex_nn.
  if nargin < 6
    error ('quorlex_nn_slurm:usage', ...
           'usage: R = quorlex_nn_slurm (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize, options...)');
  end
  job = quorlex_nn_submit (X, DB, excludeFrom, excludeTo, earlyAbandon, tonormalize, varargin{:});
  R = quorlex_nn_collect (job);
end
