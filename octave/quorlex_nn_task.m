function quorlex_nn_task ()
% QUORLEX_NN_TASK  One task of a job that quorlex_nn_submit submitted; the
% job's batch script runs it in the job directory. Not for calling yourself.
%
% It reads the block given by SLURM_ARRAY_TASK_ID, computes its rows of the
% result (quorlex_nn's, or quorlex_mp's from quorlex_mp on pieces of the series) with
% as many threads as the task has CPUs, and writes result-B.bin
% (written whole, then renamed into place), with the digest of the result
% and the job's token that the client checks, the node's name, Slurm's
% restart count, the threads the host gave and the seconds spent reading
% the inputs and searching beside the result. On an error it prints it as the
% first line of the task's log, writes error-B.bin and exits with status 1.
%
% See also quorlex_nn_submit, quorlex_nn_collect.
  block = str2double (getenv ('SLURM_ARRAY_TASK_ID'));
  try
    if ~(isfinite (block) && block >= 0 && block == fix (block))
      error ('quorlex_nn_slurm:task', 'SLURM_ARRAY_TASK_ID is not a block number: ''%s''', ...
             getenv ('SLURM_ARRAY_TASK_ID'));
    end
    started = tic ();
    token = strtrim (fileread ('token.txt'));
    search = load ('search.bin');
    input = load (sprintf ('rows-%d.bin', block));
    if input.block ~= block
      error ('quorlex_nn_slurm:task', 'rows-%d.bin holds block %d', block, input.block);
    end
    readSeconds = toc (started);
    threads = task_threads (search.cpusPerTask);
    started = tic ();
    R = block_result (search, input);
    searchSeconds = toc (started);
    % Where, in which run and how fast it was computed, for whoever reads a
    % kept job.
    write_once (sprintf ('result-%d.bin', block), ...
                struct ('R', R, 'block', block, 'rows', input.rows, ...
                        'digest', block_digest (R, token, block), ...
                        'node', getenv ('SLURMD_NODENAME'), 'restarts', getenv ('SLURM_RESTART_COUNT'), ...
                        'threads', threads, 'readSeconds', readSeconds, 'searchSeconds', searchSeconds));
  catch err
    message = sprintf ('block %d: %s', block, err.message);
    fprintf (2, 'error: %s\n', message);
    try
      write_once (sprintf ('error-%d.bin', block), struct ('message', message, 'block', block));
    catch
      % The log line above still tells the client.
    end
    exit (1);
  end
end

% The task's CPUs as the threads quorlex_nn and quorlex_mp may run on:
% they take the count from the host (Octave's nproc, which honours
% OMP_NUM_THREADS; MATLAB's maxNumCompThreads). Returns the host's answer.
% How many there are also decides quorlex_nn's engine without early
% abandoning, as in a local call on that many threads.
function threads = task_threads (cpus)
  setenv ('OMP_NUM_THREADS', sprintf ('%d', cpus));
  if exist ('OCTAVE_VERSION', 'builtin')
    threads = nproc ();
  else
    maxNumCompThreads (cpus);
    threads = maxNumCompThreads ();
  end
end

function R = block_result (search, input)
  switch search.kind
    case 'nn'
      R = quorlex_nn (input.X, search.DB, input.excludeFrom, input.excludeTo, ...
                      search.earlyAbandon, search.tonormalize);
    case 'mp'
      R = profile_band (search, input.firstWindow, input.rows);
    otherwise
      error ('quorlex_nn_slurm:task', 'search.bin holds an unknown kind of search: %s', search.kind);
  end
end

