function job = submit_job (search, blockInputs, rowCount, columns, local, options)
% SUBMIT_JOB  Submits one Slurm job array of quorlex_nn_task tasks, a task
% per block of the result's rows, and returns the job for
% quorlex_nn_collect. SEARCH (a struct, its field kind naming the task's
% computation, 'nn' or 'mp') goes to every task; BLOCKINPUTS (rows), for
% the rows of one block (counted from 1), gives that block's own inputs.
% The result has COLUMNS columns; LOCAL is the answer when there are no
% rows, which needs no job. OPTIONS come from slurm_options.
  % The token names the job (its Slurm job name is quorlex_KIND-TOKEN) and
  % is written into its directory: the queue's answers and scancel go by
  % that name, never by a job id alone, which Slurm may give to another
  % job after a controller restart.
  token = random_hex (16);
  job = struct ('id', '', 'name', sprintf('quorlex_%s-%s', search.kind, token), 'token', token, ...
                'directory', '', 'kind', search.kind, 'columns', columns, 'blocks', 0, 'firstRows', zeros (1, 0), ...
                'rows', rowCount, 'keep', options.keep, ...
                'timeout', options.timeout, 'stallTimeout', options.stallTimeout, ...
                'cancelTimeout', options.cancelTimeout, 'localResult', []);
  if rowCount == 0
    % Nothing to search: the caller's check already gave the answer.
    job.localResult = local;
    return;
  end

  if isempty (options.blocks)
    options.blocks = default_block_count (options);
  end
  blocks = min (options.blocks, rowCount);
  % Block b (from 0) holds rows floor(b*n/B)+1 .. floor((b+1)*n/B): sizes
  % differ by at most one row.
  job.firstRows = floor ((0:blocks) * rowCount / blocks) + 1;
  job.blocks = blocks;
  task = task_program (options);

  job.directory = make_job_directory (options.jobDirectory, search.kind);
  % Until the job is submitted, every way out leaves nothing behind: an
  % error here, and a Ctrl-C through the two guards, which do the same
  % (the second again if a Ctrl-C stops the first). Once sbatch has been
  % called the job may exist even if sbatch did not say so (interrupted,
  % or timed out waiting for a slow controller): it is cancelled by its
  % name. Only an sbatch that ended with a refusal queued nothing.
  stage = containers.Map ({'now'}, {'unsubmitted'});
  outerGuard = onCleanup (@() abandon_unless_submitted (job, stage));
  innerGuard = onCleanup (@() abandon_unless_submitted (job, stage));
  try
    write_inputs (job, search, blockInputs, options, task);
    stage('now') = 'submitting';
    job.id = submit_array (job, options, task);
    stage('now') = 'submitted';
  catch err
    if strcmp (err.identifier, 'quorlex_nn_slurm:sbatch') && isempty (strfind (err.message, 'timed out'))
      stage('now') = 'unsubmitted';
    end
    failure = abandon (job, stage('now'));
    stage('now') = 'abandoned';
    if ~isempty (failure)
      error ('quorlex_nn_slurm:notCancelled', '%s; %s', err.message, failure);
    end
    rethrow (err);
  end
end

function abandon_unless_submitted (job, stage)
  if any (strcmp (stage('now'), {'unsubmitted', 'submitting'}))
    abandon (job, stage('now'));
    stage('now') = 'abandoned';
  end
end

% Cancels what sbatch may have queued, then removes the job directory
% unless the caller asked to keep it; returns '' or what went wrong.
function failure = abandon (job, stage)
  failure = '';
  if strcmp (stage, 'submitting')
    failure = cancel_job (job, job.cancelTimeout);
  end
  if isempty (failure) && ~job.keep
    failure = remove_directory (job.directory);
  end
end

% Twice the tasks the cluster (or the partition) runs at once, so that a
% slow or lost block holds up only a small share of the rows.
function blocks = default_block_count (options)
  args = {'-h', '-N', '-o', '%N %c'};
  if ~isempty (options.partition)
    args = [args, {'-p', options.partition}];
  end
  [status, output] = run_command ('sinfo', args);
  if status ~= 0
    error ('quorlex_nn_slurm:sinfo', 'sinfo failed (%d): %s', status, strtrim (output));
  end
  nodes = regexp (strtrim (output), '(\S+)\s+(\d+)', 'tokens');
  if isempty (nodes)
    error ('quorlex_nn_slurm:sinfo', 'sinfo shows no nodes: %s', strtrim (output));
  end
  nodes = vertcat (nodes{:});
  [~, first] = unique (nodes(:, 1));
  cpus = str2double (nodes(first, 2));
  slots = sum (floor (cpus / options.cpusPerTask));
  if slots == 0
    error ('quorlex_nn_slurm:cpusPerTask', 'no node has %d CPUs (the most is %d)', ...
           options.cpusPerTask, max (cpus));
  end
  blocks = min (2 * slots, 1000);
end

% What each task runs: this host's own program, and the folders that hold
% quorlex_nn and these functions (this folder's parent), which each task
% puts on its path.
function task = task_program (options)
  task.functions = fileparts (fileparts (mfilename ('fullpath')));
  module = which ('quorlex_nn');
  if isempty (module)
    error ('quorlex_nn_slurm:noModule', 'quorlex_nn is not on the path (pkg load quorlex)');
  end
  task.module = fileparts (module);
  if exist ('OCTAVE_VERSION', 'builtin')
    task.host = 'octave';
    program = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
    if ~exist (program, 'file')
      program = [program '-' OCTAVE_VERSION()];
    end
  else
    task.host = 'matlab';
    program = fullfile (matlabroot (), 'bin', 'matlab');
  end
  if ~isempty (options.hostProgram)
    program = options.hostProgram;
  end
  task.program = program;
  % task.txt holds one of these a line; the host's path cannot hold a
  % folder whose name has its path separator.
  for value = {task.program, task.functions, task.module}
    if any (value{1} == sprintf ('\n')) || any (value{1} == char (0))
      error ('quorlex_nn_slurm:badPath', 'the tasks cannot be given a path with a line break: %s', value{1});
    end
  end
  for value = {task.functions, task.module}
    if any (value{1} == pathsep ())
      error ('quorlex_nn_slurm:badPath', 'a folder on the path cannot hold ''%s'': %s', pathsep (), value{1});
    end
  end
end

% A new folder, readable by its owner only, made by this call: the
% default name's random part comes from the system, and a name that exists
% (made by another client at the same moment) is never shared.
function directory = make_job_directory (requested, kind)
  if isempty (requested)
    stamp = datestr (now (), 'yyyymmdd-HHMMSS');
    for attempt = 1:100
      directory = fullfile (pwd (), sprintf ('quorlex_%s-%s-%s', kind, stamp, random_hex (4)));
      [made, message] = make_own_directory (directory);
      if made || ~exist (directory, 'file')
        break;
      end
    end
  else
    directory = requested;
    [made, message] = make_own_directory (directory);
  end
  if ~made
    error ('quorlex_nn_slurm:jobDirectory', 'cannot make the job directory %s: %s', directory, message);
  end
  % The nodes see the directory by the same absolute name.
  [~, attributes] = fileattrib (directory);
  directory = attributes.Name;
end

% MADE is true only when this call made DIRECTORY: mkdir reports an
% existing folder as a success with a message, and fails when another
% process made the folder between its look and its make.
function [made, message] = make_own_directory (directory)
  % Octave's file functions read a "~" after a blank or a colon as a home
  % folder: such a name would not stay the name given.
  if exist ('OCTAVE_VERSION', 'builtin') && ~strcmp (tilde_expand (directory), directory)
    error ('quorlex_nn_slurm:badPath', ...
           'Octave reads the "~" in the job directory %s as a home folder: choose a name without " ~" or ":~"', ...
           directory);
  end
  if exist ('OCTAVE_VERSION', 'builtin')
    previous = umask (77);   % Octave reads the digits as octal: 077, the owner alone
    restore = onCleanup (@() umask (previous));
    [status, message] = mkdir (directory);
    clear restore;
  else
    [status, message] = mkdir (directory);
  end
  made = status && isempty (message);
  if exist (directory, 'file') && ~made
    message = 'it exists already';
  elseif made && ~exist ('OCTAVE_VERSION', 'builtin')
    run_command ('chmod', {'700', '--', directory});
  end
end

% The inputs, once: the token, SEARCH for every task, each block's own
% inputs, and task.txt for the batch script. Octave's binary format
% (MATLAB: v7.3, HDF5) keeps every bit.
function write_inputs (job, search, blockInputs, options, task)
  write_lines (fullfile (job.directory, 'token.txt'), {job.token});
  search.cpusPerTask = options.cpusPerTask;
  search.blocks = job.blocks;
  save_exact (fullfile (job.directory, 'search.bin'), search);
  for b = 0:job.blocks - 1
    rows = job.firstRows(b + 1):job.firstRows(b + 2) - 1;
    block = blockInputs (rows);
    block.block = b;
    block.rows = numel (rows);
    save_exact (fullfile (job.directory, sprintf ('rows-%d.bin', b)), block);
  end
  write_lines (fullfile (job.directory, 'task.txt'), {task.host, task.program, task.functions, task.module});
end

function write_lines (name, lines)
  file = fopen (name, 'w');
  if file < 0
    error ('quorlex_nn_slurm:write', 'cannot write %s', name);
  end
  fprintf (file, '%s\n', lines{:});
  fclose (file);
end

% One job array, a task per block, requeued when its node is lost. Every
% value goes to sbatch as one argument of its own; the batch script is fixed
% text and reads what it needs from task.txt in its working directory.
% The job's name, which holds its token, comes after the caller's
% arguments, so that it is the one sbatch keeps.
% sbatch runs in the job directory, which Slurm hands to each task as
% SLURM_SUBMIT_DIR, a plain value: the script goes there (a node where
% --chdir fails would start it in /tmp) and writes its own log there, since
% Slurm reads % in an --output path, job directory included, as a pattern.
function id = submit_array (job, options, task)
  args = {'--parsable', sprintf('--array=0-%d', job.blocks - 1), '--requeue', ...
          ['--chdir=' job.directory], '--output=/dev/null', ...
          sprintf('--cpus-per-task=%d', options.cpusPerTask)};
  if ~isempty (options.partition)
    args{end + 1} = ['--partition=' options.partition];
  end
  if ~isempty (options.timeLimit)
    args{end + 1} = ['--time=' options.timeLimit];
  end
  args = [args, options.sbatchArguments, ...
               {['--job-name=' job.name], fullfile(task.functions, 'private', 'quorlex_nn_task.sh')}];
  client = pwd ();
  cd (job.directory);
  back = onCleanup (@() cd (client));
  [status, output] = run_command ('sbatch', args);
  clear back;
  id = regexp (output, '^\s*(\d+)\s*(;\S*)?\s*$', 'tokens', 'once');
  if status ~= 0 || isempty (id)
    error ('quorlex_nn_slurm:sbatch', 'sbatch refused the job (status %d): %s', status, strtrim (output));
  end
  id = id{1};
end
