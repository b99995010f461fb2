% The tasks of a search without early abandoning run quorlex_nn as a local
% call on the task's CPUs would: each block's result records the threads
% the host gave it, which must be its cpusPerTask;
% each row's operations are its compared pairs times the dimension (every
% term: early abandoning really off in the task); and the whole result has
% the bits of one local call. Rows of 16 and of 600, on 1 and 2 CPUs a
% task, raw and normalized, NaN and infinities among them.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);

% dimension, cpusPerTask, tonormalize, blocks
cases = {
  16, 1, 0, 4
  16, 2, 1, 3
  600, 1, 1, 5
  600, 2, 0, 2
};
for c = 1:rows (cases)
  [dimension, cpus, tonormalize, blocks] = cases{c, :};
  name = sprintf ('rows of %d, %d CPU(s) a task, tonormalize %d', dimension, cpus, tonormalize);
  [X, DB] = cluster_inputs (61, dimension, c);
  i = (0:rows (X) - 1)';
  from = i - 2;
  to = i + 3;
  directory = fullfile (jobs, sprintf ('case-%d', c));
  job = quorlex_nn_submit (X, DB, from, to, 1, tonormalize, 'blocks', blocks, ...
                           'cpusPerTask', cpus, 'jobDirectory', directory, 'keep', true, ...
                           'timeout', 120);
  R = quorlex_nn_collect (job);
  assert_same_bits (R, quorlex_nn (X, DB, from, to, 1, tonormalize), name);
  left_out = max (0, min (rows (DB), to) - max (0, from));
  assert_same_bits (R(:, 3), (rows (DB) - left_out) * dimension, [name, ': operations']);
  for b = 0:job.blocks - 1
    saved = load (fullfile (job.directory, sprintf ('result-%d.bin', b)));
    if saved.threads ~= cpus
      error ('%s: block %d ran on %d threads, not %d', name, b, saved.threads, cpus);
    end
  end
  printf ('%-50s %d blocks: same bits, every term, %d thread(s) a task\n', name, job.blocks, cpus);
end
