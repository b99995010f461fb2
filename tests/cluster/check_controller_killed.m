% slurmctld killed (SIGKILL, by its own pid file) while a job's tasks run,
% and started again on its saved state: Slurm 22.05 may then keep the job,
% lose it, or re-run its finished tasks and drain the nodes. Whichever it
% does, the client ends within its limits in the same bits as one local
% call or in a quorlex_nn_slurm error, and nothing of the job is left in
% the queue or running.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);
here = fileparts (mfilename ('fullpath'));
cluster = @(command) system (sprintf ('bash %s %s %s', fullfile (here, 'cluster.sh'), command, state));

randn ('state', 8);
T = cumsum (randn (300, 1));
[P, L, R] = quorlex_mp (T, 16, [], 0, [], 2);
directory = fullfile (jobs, 'controller killed');
timeout = 90;
job = quorlex_mp_submit (T, 16, [], 0, [], 2, 'sides', true, 'blocks', 6, 'timeout', timeout, ...
                         'stallTimeout', 15, 'cancelTimeout', 20, 'keep', true, 'jobDirectory', directory, ...
                         'hostProgram', fullfile (here, 'slow_host.sh'));
running_blocks (job, '', 30, 1);
if cluster ('kill-controller') ~= 0
  error ('cannot kill slurmctld');
end
pause (1);
if cluster ('start-controller') ~= 0
  error ('cannot start slurmctld again');
end
started = tic ();
try
  [gotP, gotL, gotR] = quorlex_mp_collect (job);
  assert_same_bits ([gotP gotL gotR], [P L R], 'the controller killed and started again');
  outcome = 'the same bits';
catch err
  if ~strncmp (err.identifier, 'quorlex_nn_slurm:', 17) || isempty (strfind (err.message, directory))
    error ('the controller killed: not a quorlex_nn_slurm error naming the job: %s: %s', err.identifier, err.message);
  end
  outcome = err.identifier;
end
waited = toc (started);
if waited > timeout + 20 + 10
  error ('the client ended %.1f s after the restart (timeout %g s, cancelTimeout 20 s)', waited, timeout);
end
assert_job_gone (job);
% Once its job is cancelled or done, no task of it runs: none has the job
% directory as its working directory (after Slurm's KillWait of 2 s).
for attempt = 1:50
  left = {};
  for pid = dir ('/proc')'
    [target, failed] = readlink (fullfile ('/proc', pid.name, 'cwd'));
    if ~failed && strcmp (target, job.directory)
      left{end + 1} = pid.name;
    end
  end
  if isempty (left)
    break;
  end
  pause (0.2);
end
if ~isempty (left)
  error ('processes %s still run in the job directory', strjoin (left, ', '));
end
% A controller that re-ran finished tasks drains their nodes.
system ('scontrol update nodename=n1,n2,n3 state=resume >/dev/null 2>&1');
printf ('slurmctld killed while tasks ran and started again: %s after %.1f s, nothing left\n', outcome, waited);
