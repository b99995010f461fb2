% A client that waits for its job until check_interrupt.sh presses Ctrl-C.
% Arguments: the package prefix, a scratch folder.
[prefix, jobs] = argv (){:};
cluster_session (prefix);
here = fileparts (mfilename ('fullpath'));
[X, DB] = cluster_inputs (30, 5, 6);
quorlex_nn_slurm (X, DB, 0, 0, 0, 0, 'blocks', 3, 'timeout', 120, ...
                  'jobDirectory', fullfile (jobs, 'interrupted'), 'hostProgram', fullfile (here, 'slow_host.sh'));
printf ('the search finished: it was not interrupted\n');
