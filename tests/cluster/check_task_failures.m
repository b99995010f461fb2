% Tasks that fail, results that are not whole or not the block's, and a
% client with another munge key: each a clear error, the job cancelled and
% gone from the queue, nothing merged; the session goes on and its next
% search is right.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);

[X, DB] = cluster_inputs (20, 4, 3);
i = (0:rows (X) - 1)';
submit = @(name, varargin) quorlex_nn_submit (X, DB, i, i + 1, 0, 0, 'blocks', 2, 'timeout', 60, ...
                                              'jobDirectory', fullfile (jobs, name), varargin{:});

% A task that fails inside the host: its block and its log's first line.
job = submit ('task fails', 'sbatchArguments', {'--hold'});
file = fopen (fullfile (job.directory, 'rows-1.bin'), 'w');
fprintf (file, 'not the rows of a block\n');
fclose (file);
system (sprintf ('scontrol release %s', job.id));
tic;
message = expect_error (@() quorlex_nn_collect (job), 'quorlex_nn_slurm:task', ...
                        sprintf ('Slurm job %s', job.id), 'block 1', 'log-1.txt: error: block 1:');
assert_job_gone (job);
printf ('task failure (%.1f s): %s\n', toc, message);

% Tasks that end without a word: lost, with the log named.
job = submit ('tasks lost', 'hostProgram', '/bin/true');
tic;
message = expect_error (@() quorlex_nn_collect (job), 'quorlex_nn_slurm:lost', ...
                        sprintf ('Slurm job %s', job.id), 'blocks 0, 1', 'log-0.txt is empty');
assert_job_gone (job);
printf ('lost tasks (%.1f s): %s\n', toc, message);

% Result files planted while the tasks are held: never merged.
good = struct ('R', zeros (10, 3), 'block', 0, 'rows', 10);
bad_results = {
  'truncated', @(f) truncated_copy (f, good)
  'wrong shape', @(f) save_struct (f, setfield (good, 'R', zeros (11, 3)))
  'another block''s', @(f) save_struct (f, setfield (good, 'block', 1))
  'single precision', @(f) save_struct (f, setfield (good, 'R', single (good.R)))
  'not a result', @(f) save_struct (f, struct ('R', 'text', 'block', 0))
};
for k = 1:rows (bad_results)
  job = submit (sprintf ('bad result %d', k), 'sbatchArguments', {'--hold'});
  bad_results{k, 2} (fullfile (job.directory, 'result-0.bin'));
  message = expect_error (@() quorlex_nn_collect (job, 'timeout', 10), 'quorlex_nn_slurm:badResult', ...
                          sprintf ('Slurm job %s', job.id), 'block 0');
  assert_job_gone (job);
  printf ('%s result: %s\n', bad_results{k, 1}, message);
end

% Another munge key: refused at submission; nothing is left behind.
cluster_conf = getenv ('SLURM_CONF');
setenv ('SLURM_CONF', fullfile (state, 'slurm-other-key.conf'));
message = expect_error (@() submit ('other key'), 'quorlex_nn_slurm:sbatch');
setenv ('SLURM_CONF', cluster_conf);
if exist (fullfile (jobs, 'other key'), 'file')
  error ('a refused submission left its job directory');
end
[~, log] = system (sprintf ('grep -c "Munge decode failed" %s', fullfile (state, 'log', 'slurmctld.log')));
if str2double (log) < 1
  error ('slurmctld did not log the foreign credential');
end
printf ('another munge key: %s\n', message);

% The same session, after all of that: the right answer.
R = quorlex_nn_slurm (X, DB, i, i + 1, 0, 0, 'blocks', 3, 'timeout', 60, ...
                      'jobDirectory', fullfile (jobs, 'after the errors'));
assert_same_bits (R, quorlex_nn (X, DB, i, i + 1, 0, 0), 'after the errors');
printf ('after the errors: same bits\n');
