% Every node lost while the job runs: when the timeout is up the job is
% cancelled and gone from the queue, and the error names the job and the
% missing blocks; then the nodes come back.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);
here = fileparts (mfilename ('fullpath'));
cluster = fullfile (here, 'cluster.sh');

[X, DB] = cluster_inputs (30, 5, 5);
timeout = 20;
job = quorlex_nn_submit (X, DB, 0, 0, 0, 0, 'blocks', 3, 'timeout', timeout, ...
                         'jobDirectory', fullfile (jobs, 'every node lost'), ...
                         'hostProgram', fullfile (here, 'slow_host.sh'));
started = tic ();
running_blocks (job, '', 30, 3);
for node = {'n1', 'n2', 'n3'}
  if system (sprintf ('bash %s kill-node %s %s', cluster, state, node{1})) ~= 0
    error ('cannot kill node %s', node{1});
  end
end
message = expect_error (@() quorlex_nn_collect (job), 'quorlex_nn_slurm:timeout', ...
                        sprintf ('Slurm job %s', job.id), 'blocks 0, 1, 2', 'cancelled');
waited = toc (started);
assert_job_gone (job);
% The timeout counts from the collect; the cancel waits up to 10 s more.
if waited > timeout + 15
  error ('the error came %.1f s after the submission, with a timeout of %g s', waited, timeout);
end
printf ('every node lost: after %.1f s: %s\n', waited, message);
if system (sprintf ('bash %s wait-idle %s', cluster, state)) ~= 0
  error ('the nodes did not come back');
end
