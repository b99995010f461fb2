% Tasks that fail, results that are not whole, not the block's or not
% this job's (a changed bit, swapped blocks, another job's), a job id that
% Slurm gave to another job, the controller out of reach when the client
% cancels, and a client with another munge key: each a clear error, the
% job cancelled and gone from the queue (or the error says it may still
% run), nothing merged; the session goes on and its next search is right.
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

% Result files planted while the tasks are held. Right ones, with the
% job's digest, are merged; every other is refused and nothing merged.
expected = quorlex_nn (X, DB, i, i + 1, 0, 0);
results = {expected(1:10, :), expected(11:20, :)};
result = @(job, b, R) struct ('R', R, 'block', b, 'rows', 10, 'digest', planted_digest (R, job.token, b));
good = @(job, b) result (job, b, results{b + 1});
job = submit ('planted right results', 'sbatchArguments', {'--hold'});
save_struct (fullfile (job.directory, 'result-0.bin'), good (job, 0));
save_struct (fullfile (job.directory, 'result-1.bin'), good (job, 1));
assert_same_bits (quorlex_nn_collect (job, 'timeout', 10), expected, 'planted right results');
assert_job_gone (job);
printf ('planted right results: merged\n');

k = find (expected(1:10, 2) > 0 & isfinite (expected(1:10, 2)), 1);
ulp = expected(1:10, :);
ulp(k, 2) = ulp(k, 2) + eps (ulp(k, 2));
moved = expected(1:10, :);
moved(k, 1) = moved(k, 1) + 1;
% name, what goes into result-0.bin (and result-1.bin, if not empty)
bad_results = {
  'one distance 1 ulp larger', @(job) setfield (good (job, 0), 'R', ulp), []
  'one position changed', @(job) setfield (good (job, 0), 'R', moved), []
  'all zeros', @(job) setfield (good (job, 0), 'R', zeros (10, 3)), []
  'blocks swapped, their block fields edited', @(job) setfield (good (job, 1), 'block', 0), ...
                                               @(job) setfield (good (job, 0), 'block', 1)
  'another job''s', @(job) result (setfield (job, 'token', repmat ('0', 1, 32)), 0, results{1}), []
  'without a digest', @(job) rmfield (good (job, 0), 'digest'), []
  'of the wrong shape', @(job) result (job, 0, zeros (11, 3)), []
  'another block''s', @(job) setfield (good (job, 0), 'block', 1), []
  'single precision', @(job) setfield (good (job, 0), 'R', single (results{1})), []
  'not a result', @(job) struct ('R', 'text', 'block', 0), []
};
for k = 1:rows (bad_results)
  [name, first, second] = bad_results{k, :};
  job = submit (sprintf ('bad result %d', k), 'sbatchArguments', {'--hold'});
  save_struct (fullfile (job.directory, 'result-0.bin'), first (job));
  if ~isempty (second)
    save_struct (fullfile (job.directory, 'result-1.bin'), second (job));
  end
  message = expect_error (@() quorlex_nn_collect (job, 'timeout', 10), 'quorlex_nn_slurm:badResult', ...
                          sprintf ('Slurm job %s', job.id), 'block 0', 'nothing was merged');
  assert_job_gone (job);
  printf ('%s result: %s\n', name, message);
end
job = submit ('truncated result', 'sbatchArguments', {'--hold'});
truncated_copy (fullfile (job.directory, 'result-0.bin'), good (job, 0));
message = expect_error (@() quorlex_nn_collect (job, 'timeout', 10), 'quorlex_nn_slurm:badResult', ...
                        sprintf ('Slurm job %s', job.id), 'block 0', 'cannot be read');
assert_job_gone (job);
printf ('truncated result: %s\n', message);

% A job id that Slurm gave to another job, as a restarted controller does
% with the id of a job it lost: the other job's tasks are not taken for
% this job's (its blocks are lost), and it is not cancelled.
other = submit ('the id''s new owner', 'sbatchArguments', {'--hold'});
job = submit ('lost by the controller', 'sbatchArguments', {'--hold'});
system (sprintf ('scancel %s', job.id));
job.id = other.id;
message = expect_error (@() quorlex_nn_collect (job), 'quorlex_nn_slurm:lost', 'blocks 0, 1');
[status, owner] = system (sprintf ('squeue -h -j %s -o %%j', other.id));
if status ~= 0 || ~strcmp (strtrim (owner), other.name)
  error ('job %s, the other client''s, is no longer queued: %s', other.id, owner);
end
system (sprintf ('scancel %s', other.id));
assert_job_gone (other);
printf ('a job id given to another job: %s; that job was left alone\n', message);

% The controller out of reach when the client gives up: the error says
% that the cancel is not confirmed and the job may still run. Once the
% controller is back its tasks run, find the token gone and write nothing.
cluster_conf = getenv ('SLURM_CONF');
unreachable = fullfile (jobs, 'unreachable.conf');
copyfile (cluster_conf, unreachable);
file = fopen (unreachable, 'a');
fprintf (file, 'SlurmctldPort=6999\n');   % nothing listens there
fclose (file);
job = submit ('controller out of reach', 'sbatchArguments', {'--hold'}, 'cancelTimeout', 4);
setenv ('SLURM_CONF', unreachable);
tic;
message = expect_error (@() quorlex_nn_collect (job, 'timeout', 2), 'quorlex_nn_slurm:notCancelled', ...
                        'no result after 2 s', 'cancel sent, not confirmed', ...
                        sprintf ('job %s (%s) may still run', job.id, job.name), ...
                        sprintf ('its directory is kept at %s', job.directory));
setenv ('SLURM_CONF', cluster_conf);
printf ('controller out of reach (%.1f s): %s\n', toc, message);
[status, owner] = system (sprintf ('squeue -h -j %s -o %%j', job.id));
if status ~= 0 || ~strcmp (strtrim (owner), job.name)
  error ('the job was cancelled after all: %s', owner);
end
system (sprintf ('scontrol release %s', job.id));
started = tic ();
[~, queued] = system (sprintf ('squeue -h -n %s', job.name));
while ~isempty (strtrim (queued))
  if toc (started) > 30
    error ('the released job %s did not end within 30 s: %s', job.id, queued);
  end
  pause (0.2);
  [~, queued] = system (sprintf ('squeue -h -n %s', job.name));
end
written = [dir(fullfile (job.directory, 'result-*')); dir(fullfile (job.directory, 'log-*'))];
if ~isempty (written)
  error ('tasks of the cancelled job wrote %s', strjoin ({written.name}, ', '));
end
printf ('released later, its tasks ran and wrote nothing\n');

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
