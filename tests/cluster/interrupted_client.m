% A client that check_interrupt.sh interrupts: "slow" searches 30 rows
% with tasks that wait before they start, "big" writes about 120 MB of
% inputs first.
% Arguments: the package prefix, "slow" or "big", the job directory.
[prefix, kind, directory] = argv (){:};
cluster_session (prefix);
here = fileparts (mfilename ('fullpath'));
if strcmp (kind, 'big')
  [X, DB] = cluster_inputs (300000, 50, 6);
  DB = DB(1:10, :);
else
  [X, DB] = cluster_inputs (30, 5, 6);
end
quorlex_nn_slurm (X, DB, 0, 0, 0, 0, 'blocks', 3, 'timeout', 120, ...
                  'jobDirectory', directory, 'hostProgram', fullfile (here, 'slow_host.sh'));
printf ('the search finished: it was not interrupted\n');
