function R = quorlex_nn_collect (job, varargin)
% QUORLEX_NN_COLLECT  Waits for a job of quorlex_nn_submit and returns its
% result.
%
%   R = quorlex_nn_collect (job)
%   R = quorlex_nn_collect (job, 'timeout', seconds)   another limit for this wait
%
% R is size(X, 1)-by-3, [posDB dist operations] for each row of X: the
% blocks' results one under the other, exactly the bits of one quorlex_nn
% call on this machine. A block is taken only when its file is whole and
% holds its own block's result in the right shape.
%
% It waits at most the job's timeout (option timeout of quorlex_nn_submit,
% by default no limit). On every way out but success, Ctrl-C included, the
% job is cancelled (scancel) and an error names it:
%   quorlex_nn_slurm:timeout   blocks still missing when the time is up
%                              (every node lost, or the queue too slow)
%   quorlex_nn_slurm:task      a task failed: its block and the first line
%                              of its log (log-B.txt in the job directory)
%   quorlex_nn_slurm:lost      tasks left the queue without a result
%   quorlex_nn_slurm:badResult a result file that is not whole or not the
%                              block's shape; nothing is merged
% After an error the job directory is kept for its logs. After success it
% is removed, unless the job was submitted with keep true.
%
% See also quorlex_nn_submit, quorlex_nn_slurm.
  if nargin < 1 || ~isstruct (job) || ~all (isfield (job, {'id', 'directory', 'blocks', 'firstRows'}))
    error ('quorlex_nn_slurm:usage', 'usage: R = quorlex_nn_collect (job), job from quorlex_nn_submit');
  end
  timeout = job.timeout;
  if ~isempty (varargin)
    if numel (varargin) ~= 2 || ~strcmpi (varargin{1}, 'timeout')
      error ('quorlex_nn_slurm:badOption', 'quorlex_nn_collect takes one option: timeout');
    end
    timeout = varargin{2};
    if ~(isnumeric (timeout) && isscalar (timeout) && isreal (timeout) && timeout > 0)
      error ('quorlex_nn_slurm:badOption', 'option timeout must be a number of seconds above 0 (Inf: no limit)');
    end
  end
  if job.blocks == 0
    R = job.localResult;
    return;
  end
  R = wait_or_cancel (job, double (timeout));
  if ~job.keep
    remove_directory (job.directory);
  end
end

% Everything that waits runs under one guard: whichever way this function
% is left (result, error, Ctrl-C), the job is cancelled, which after a
% success stops only copies of tasks still running.
function R = wait_or_cancel (job, timeout)
  guard = onCleanup (@() cancel_job (job));
  started = tic ();
  results = cell (job.blocks, 1);
  lostSince = [];
  asked = [];
  % The result files are looked for often (they are the answer); the queue
  % is asked every 2 s only, to spare the controller.
  interval = 0.05;
  while true
    results = read_new_results (job, results);
    missing = find (cellfun ('isempty', results))' - 1;
    if isempty (missing)
      break;
    end
    report_failed_task (job, missing);
    if toc (started) > timeout
      error ('quorlex_nn_slurm:timeout', ...
             'Slurm job %s: no result after %g s for blocks %s; the job is cancelled (its files: %s)', ...
             job.id, timeout, block_list (missing), job.directory);
    end
    % A block neither done nor in the queue was lost; a file system may
    % show a result late, so only a loss that lasts 3 s counts.
    if isempty (asked) || toc (asked) >= 2
      asked = tic ();
      [queued, known] = queued_blocks (job);
      if known && ~all (ismember (missing, queued))
        if isempty (lostSince)
          lostSince = tic ();
        elseif toc (lostSince) > 3
          lost = missing(~ismember (missing, queued));
          error ('quorlex_nn_slurm:lost', ...
                 'Slurm job %s: blocks %s left the queue without a result; %s', ...
                 job.id, block_list (lost), first_log_line (job, lost(1)));
        end
      else
        lostSince = [];
      end
    end
    pause (interval);
    interval = min (0.5, 1.5 * interval);
  end
  R = vertcat (results{:});
end

function results = read_new_results (job, results)
  for b = find (cellfun ('isempty', results))' - 1
    file = fullfile (job.directory, sprintf ('result-%d.bin', b));
    if exist (file, 'file')
      results{b + 1} = checked_result (job, b, file);
    end
  end
end

% The result of block B from FILE, or an error: a file that does not load
% (truncated, not ours) or that holds another block or another shape.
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
       && isequal (size (saved.R), [rows 3]))
    error ('quorlex_nn_slurm:badResult', ...
           'Slurm job %s: %s is not the %d-by-3 result of block %d; nothing was merged', ...
           job.id, file, rows, b);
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

% The blocks (array task ids) the queue still holds, pending, running or
% requeued. KNOWN is false when squeue cannot tell (the controller not
% answering): nothing is taken for lost then.
function [queued, known] = queued_blocks (job)
  [status, output] = run_command ('squeue', {'-h', '-r', '-j', job.id, '-o', '%K'});
  % A job that has left the controller's memory is "invalid": none queued.
  known = status == 0 || ~isempty (regexp (output, 'Invalid job id', 'once'));
  queued = zeros (1, 0);
  if status == 0
    queued = str2double (regexp (output, '\d+', 'match'));
  end
end

function text = block_list (blocks)
  text = strjoin (arrayfun (@(b) sprintf ('%d', b), blocks, 'UniformOutput', false), ', ');
end
