function R = quorlex_nn_collect (job, varargin)
% QUORLEX_NN_COLLECT  Waits for a job of quorlex_nn_submit and returns its
% result.
%
%   R = quorlex_nn_collect (job)
%   R = quorlex_nn_collect (job, 'timeout', seconds, 'stallTimeout', seconds)
%                                     other limits for this wait
%
% R is size(X, 1)-by-3, [posDB dist operations] for each row of X: the
% blocks' results one under the other, exactly the bits of one quorlex_nn
% call on this machine. A block is taken only when its file is whole,
% holds its own block's result in the right shape, and carries the digest
% of that result with this job's token and the block's number.
%
% It waits at most the job's timeout (option timeout of quorlex_nn_submit,
% by default no limit), and at most stallTimeout (default 600 s) while the
% job makes no progress and no node can run it. The queue is asked by the
% job's name, which holds its token, never by its id alone. On every way
% out but success, Ctrl-C included, the job is cancelled (scancel, until
% the queue no longer shows it) and an error names it:
%   quorlex_nn_slurm:timeout   blocks still missing when the time is up
%                              (every node lost, or the queue too slow)
%   quorlex_nn_slurm:stalled   no progress for stallTimeout s while no node
%                              of the job's partitions can run it (down,
%                              drained, or the controller not answering)
%   quorlex_nn_slurm:task      a task failed: its block and the first line
%                              of its log (log-B.txt in the job directory)
%   quorlex_nn_slurm:lost      tasks left the queue without a result
%   quorlex_nn_slurm:badResult a result file that is not whole, not the
%                              block's shape, or whose digest does not
%                              match; nothing is merged
%   quorlex_nn_slurm:notCancelled  any of these, when the cancel was not
%                              confirmed within cancelTimeout s: the
%                              message says so, and that the job may still
%                              run; tasks that start later write nothing
% After an error the job directory is kept for its logs. After success it
% is removed, unless the job was submitted with keep true.
%
% See also quorlex_nn_submit, quorlex_nn_slurm.
  if nargin < 1 || ~isstruct (job) || ~all (isfield (job, {'id', 'name', 'token', 'directory', 'columns', 'blocks', 'firstRows'}))
    error ('quorlex_nn_slurm:usage', 'usage: R = quorlex_nn_collect (job), job from quorlex_nn_submit or quorlex_mp_submit');
  end
  [options, given] = slurm_options (varargin);
  if ~all (ismember (given, {'timeout', 'stallTimeout'}))
    error ('quorlex_nn_slurm:badOption', 'quorlex_nn_collect takes the options timeout and stallTimeout');
  end
  for name = given
    job.(name{1}) = options.(name{1});
  end
  if job.blocks == 0
    R = job.localResult;
    return;
  end
  [R, cancelled] = wait_and_cancel (job);
  if ~job.keep && cancelled
    failure = remove_directory (job.directory);
    if ~isempty (failure)
      warning ('quorlex_nn_slurm:keptDirectory', 'Slurm job %s: the result is whole, but %s', job.id, failure);
    end
  end
end

% Whichever way the wait ends, the job is cancelled, which after a success
% stops only copies of tasks still running (CANCELLED says whether that is
% confirmed). An error says whether its cancel is confirmed; a Ctrl-C
% cancels through the two guards (the second again if another Ctrl-C
% stops the first).
function [R, cancelled] = wait_and_cancel (job)
  settled = containers.Map ({'now'}, {false});
  outerGuard = onCleanup (@() cancel_unless_settled (job, settled));
  innerGuard = onCleanup (@() cancel_unless_settled (job, settled));
  try
    R = wait_for_results (job);
  catch err
    failure = cancel_job (job, job.cancelTimeout);
    settled('now') = true;
    if ~isempty (failure)
      error ('quorlex_nn_slurm:notCancelled', '%s; %s', err.message, failure);
    end
    error (struct ('identifier', err.identifier, 'stack', err.stack, 'message', ...
                   sprintf ('%s; the job is cancelled (its files: %s)', err.message, job.directory)));
  end
  failure = cancel_job (job, job.cancelTimeout);
  settled('now') = true;
  cancelled = isempty (failure);
  if ~cancelled
    warning ('quorlex_nn_slurm:notCancelled', 'Slurm job %s: the result is whole, but %s', job.id, failure);
  end
end

function cancel_unless_settled (job, settled)
  if ~settled('now')
    cancel_job (job, job.cancelTimeout);
    settled('now') = true;
  end
end

function R = wait_for_results (job)
  started = tic ();
  results = cell (job.blocks, 1);
  lostSince = [];
  asked = [];
  % The time since the job last made progress (a block's result, one of
  % its tasks running) or a node that can run it was seen.
  stalledSince = tic ();
  % The result files are looked for often (they are the answer); the queue
  % is asked every 2 s only, to spare the controller.
  interval = 0.05;
  while true
    [results, arrived] = read_new_results (job, results);
    missing = find (cellfun ('isempty', results))' - 1;
    if isempty (missing)
      break;
    end
    if arrived
      stalledSince = tic ();
    end
    report_failed_task (job, missing);
    if toc (started) > job.timeout
      error ('quorlex_nn_slurm:timeout', ...
             'Slurm job %s: no result after %g s for blocks %s', job.id, job.timeout, block_list (missing));
    end
    if isempty (asked) || toc (asked) >= 2
      asked = tic ();
      [tasks, known] = queued_tasks (job);
      % A block neither done nor in the queue was lost; a file system may
      % show a result late, so only a loss that lasts 3 s counts.
      if known && ~all (ismember (missing, tasks.blocks))
        if isempty (lostSince)
          lostSince = tic ();
        elseif toc (lostSince) > 3
          lost = missing(~ismember (missing, tasks.blocks));
          error ('quorlex_nn_slurm:lost', ...
                 'Slurm job %s: blocks %s left the queue without a result; %s', ...
                 job.id, block_list (lost), first_log_line (job, lost(1)));
        end
      else
        lostSince = [];
      end
      [usable, nodes] = can_run (tasks, known);
      if usable
        stalledSince = tic ();
      elseif toc (stalledSince) > job.stallTimeout
        error ('quorlex_nn_slurm:stalled', ...
               'Slurm job %s: no progress for %g s while no node can run it (%s); blocks %s missing', ...
               job.id, job.stallTimeout, nodes, block_list (missing));
      end
    end
    pause (interval);
    interval = min (0.5, 1.5 * interval);
  end
  R = vertcat (results{:});
end

function [results, arrived] = read_new_results (job, results)
  arrived = false;
  for b = find (cellfun ('isempty', results))' - 1
    file = fullfile (job.directory, sprintf ('result-%d.bin', b));
    if exist (file, 'file')
      results{b + 1} = checked_result (job, b, file);
      arrived = true;
    end
  end
end

% The result of block B from FILE, or an error: a file that does not load
% (truncated, not ours), that holds another block or another shape, or
% whose digest is not that of its result, block and job.
function R = checked_result (job, b, file)
  rows = job.firstRows(b + 2) - job.firstRows(b + 1);
  try
    saved = load (file);
  catch err
    error ('quorlex_nn_slurm:badResult', ...
           'Slurm job %s: the result of block %d cannot be read (%s): %s; nothing was merged', ...
           job.id, b, file, err.message);
  end
  if ~(isfield (saved, 'R') && isfield (saved, 'block') && isequal (saved.block, b) ...
       && isa (saved.R, 'double') && isreal (saved.R) && ~issparse (saved.R) ...
       && isequal (size (saved.R), [rows job.columns]))
    error ('quorlex_nn_slurm:badResult', ...
           'Slurm job %s: %s is not the %d-by-%d result of block %d; nothing was merged', ...
           job.id, file, rows, job.columns, b);
  end
  if ~(isfield (saved, 'digest') && ischar (saved.digest) ...
       && strcmp (saved.digest, block_digest (saved.R, job.token, b)))
    error ('quorlex_nn_slurm:badResult', ...
           'Slurm job %s: the digest in %s is not that of block %d of this job; nothing was merged', ...
           job.id, file, b);
  end
  R = saved.R;
end
function report_failed_task (job, missing)
  for b = missing
    if exist (fullfile (job.directory, sprintf ('error-%d.bin', b)), 'file')
      error ('quorlex_nn_slurm:task', 'Slurm job %s: the task of block %d failed; %s', ...
             job.id, b, first_log_line (job, b));
    end
  end
end

function text = first_log_line (job, b)
  log = fullfile (job.directory, sprintf ('log-%d.txt', b));
  line = '';
  file = fopen (log, 'r');
  if file >= 0
    line = fgetl (file);
    fclose (file);
  end
  if ischar (line) && ~isempty (strtrim (line))
    text = sprintf ('the first line of %s: %s', log, strtrim (line));
  else
    text = sprintf ('%s is empty or missing (do the nodes see the job directory?)', log);
  end
end

% The tasks of the job that the queue still holds, pending, running or
% requeued: their blocks (array task ids), states and partitions, found by
% the job's name, so that the tasks of another job that Slurm gave the
% same id are never taken for this job's. KNOWN is false when squeue cannot
% tell (the controller not answering): nothing is taken for lost then.
function [tasks, known] = queued_tasks (job)
  [status, output] = run_command ('squeue', {'-h', '-r', '-n', job.name, '-o', '%K %t %P'});
  known = status == 0;
  tasks = struct ('blocks', zeros (1, 0), 'states', {{}}, 'partitions', {{}});
  if known
    fields = regexp (output, '(\d+) (\S+) (\S+)', 'tokens');
    fields = vertcat (fields{:}, cell (0, 3));
    tasks.blocks = str2double (fields(:, 1))';
    tasks.states = fields(:, 2)';
    tasks.partitions = unique (fields(:, 3))';
  end
end

% Whether the job can go on: one of its tasks runs, or a node of its
% partitions is up and takes work (not down, drained, draining or failing,
% and answering). NODES says what sinfo showed, for an error message.
function [usable, nodes] = can_run (tasks, known)
  usable = false;
  nodes = 'the controller does not answer';
  if ~known
    return;
  end
  if any (ismember (tasks.states, {'R', 'CG'}))
    usable = true;
    return;
  end
  if isempty (tasks.partitions)
    nodes = 'no task is queued';
    return;
  end
  [status, output] = run_command ('sinfo', {'-h', '-N', '-p', strjoin(tasks.partitions, ','), '-o', '%N %t'});
  if status ~= 0
    nodes = sprintf ('sinfo failed: %s', strtrim (output));
    return;
  end
  states = regexp (output, '\S+ (\S+)', 'tokens');
  states = [states{:}];
  usable = any (~cellfun ('isempty', regexp (states, '^(idle|mix|alloc|comp|plnd)[^*]*$', 'once')));
  nodes = sprintf ('sinfo -p %s: %s', strjoin (tasks.partitions, ','), ...
                   strjoin (strsplit (strtrim (output), sprintf ('\n')), ', '));
end

function text = block_list (blocks)
  text = strjoin (arrayfun (@(b) sprintf ('%d', b), blocks, 'UniformOutput', false), ', ');
end
