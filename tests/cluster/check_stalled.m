% No wait without end: every node drained (as after a controller restart
% that re-ran finished tasks, "Duplicate jobid"), a job that makes no
% progress ends with quorlex_nn_slurm:stalled once stallTimeout is up, and
% is cancelled; while the nodes could run it, a job that only waits in the
% queue (here for its begin time) is not stalled and gives its answer.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);

[X, DB] = cluster_inputs (20, 4, 7);
i = (0:rows (X) - 1)';
expected = quorlex_nn (X, DB, i, i + 1, 0, 0);
nodes = 'nodename=n1,n2,n3';
if system (sprintf ('scontrol update %s state=drain reason=quorlex-test', nodes)) ~= 0
  error ('cannot drain the nodes');
end
stallTimeout = 4;
started = tic ();
message = expect_error (@() quorlex_nn_slurm (X, DB, i, i + 1, 0, 0, 'blocks', 2, ...
                                              'stallTimeout', stallTimeout, ...
                                              'jobDirectory', fullfile (jobs, 'drained')), ...
                        'quorlex_nn_slurm:stalled', 'no progress for 4 s', 'n1 drain', 'blocks 0, 1', ...
                        'cancelled');
waited = toc (started);
if system (sprintf ('scontrol update %s state=resume', nodes)) ~= 0
  error ('cannot resume the nodes');
end
[~, queued] = system ('squeue -h -o %j');
if ~isempty (strfind (queued, 'quorlex_nn-'))
  error ('the stalled job is still in the queue: %s', queued);
end
% The queue is asked every 2 s.
if waited < stallTimeout || waited > stallTimeout + 6
  error ('the stall error came after %.1f s, with stallTimeout %g s', waited, stallTimeout);
end
printf ('every node drained: after %.1f s: %s\n', waited, message);

started = tic ();
R = quorlex_nn_slurm (X, DB, i, i + 1, 0, 0, 'blocks', 2, 'stallTimeout', 1, ...
                      'sbatchArguments', {'--begin=now+6'}, 'jobDirectory', fullfile (jobs, 'begins later'));
assert_same_bits (R, expected, 'a job that begins later');
% Slurm keeps begin times in whole seconds: submitted at second s plus a
% fraction, the job may start at s + 6, under 6 s after the call began.
if toc (started) < 5
  error ('the job did not wait for its begin time: %.1f s', toc (started));
end
printf ('a job pending 6 s for its begin time on nodes that could run it: not stalled, same bits (%.1f s)\n', ...
        toc (started));
