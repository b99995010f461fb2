% A job directory, and an sbatch argument, full of what a shell would act
% on: the job runs as any other, the same bits come back, and nothing in
% the names runs.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);
cd (jobs);

[X, DB] = cluster_inputs (30, 5, 2);
i = (0:rows (X) - 1)';
parent = fullfile (jobs, 'it''s a "job" $(touch made-by-dollar);`touch made-by-backquote` %j:%a');
mkdir (parent);
directory = fullfile (parent, 'job * & |~ #');
% Kept, so that whatever a task's shell might have made in it is seen.
job = quorlex_nn_submit (X, DB, i, i + 1, 0, 0, 'jobDirectory', directory, 'blocks', 3, ...
                         'timeout', 120, 'keep', true, ...
                         'sbatchArguments', {'--comment=it''s $(touch made-by-comment); `touch made-by-comment2`'});
info = stat (directory);
if bitand (info.mode, bin2dec ('111111111')) ~= bin2dec ('111000000')
  error ('the job directory has mode %o, not 700', bitand (info.mode, bin2dec ('111111111')));
end
% A job array shows one record per task once tasks have started: each has
% the same comment.
[status, comment] = system (sprintf ('scontrol show job %s | grep -o "Comment=.*" | sort -u', job.id));
R = quorlex_nn_collect (job);
assert_same_bits (R, quorlex_nn (X, DB, i, i + 1, 0, 0), 'odd job directory');
if ~exist (fullfile (directory, 'result-2.bin'), 'file')
  error ('the kept job directory has no result-2.bin');
end
if ~strcmp (strtrim (comment), 'Comment=it''s $(touch made-by-comment); `touch made-by-comment2`')
  error ('sbatch got another comment: %s', comment);
end
[status, made] = system ('find . -name "made-by-*"');   % under jobs, the current folder
if status ~= 0 || ~isempty (strtrim (made))
  error ('a name ran as a command: %s', made);
end
printf ('job directory %s: same bits; the comment reached sbatch as it was; nothing in the names ran\n', directory);
