% quorlex_nn_slurm against one local quorlex_nn call, bit for bit, on
% generated inputs with ties, NaN, infinities and exclusion ranges of every
% kind, on 1 node and on 3, in 1 block, in uneven blocks and in more
% blocks than the cluster runs at once.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);

[X, DB] = cluster_inputs (61, 9, 1);
n = rows (X);
i = (0:n - 1)';
zones = [NaN; -10; 50; 3];
zones = zones(mod (i, 4) + 1);
% name, rows of X, excludeFrom, excludeTo, earlyAbandon, tonormalize,
% options, the nodes that must have run it
cases = {
  'leave-one-out in 1 block', n, i, i + 1, 0, 0, {'blocks', 1}, []
  'exclusion zones in 7 uneven blocks', n, i - 3, i + 4, 0, 1, {'blocks', 7}, []
  'int32 scalar range, no early abandoning, 25 blocks', n, int32(5), int32(40), 1, 0, {'blocks', 25}, []
  'NaN and past-the-end bounds, a block per row', 20, zones(1:20), zones(1:20) + 30, 0, 1, {'blocks', 20}, []
  'leave-one-out on 1 node', n, i, i + 1, 0, 0, {'blocks', 5, 'partition', 'one'}, {'n1'}
  'leave-one-out on 3 nodes, default block count', n, i, i + 1, false, true, {}, {'n1', 'n2', 'n3'}
  'more blocks than rows', 2, 2, 3, 0, 0, {'blocks', 4}, []
};
for c = 1:rows (cases)
  [name, rowsX, from, to, ea, tn, options, nodes] = cases{c, :};
  expected = quorlex_nn (X(1:rowsX, :), DB, from, to, ea, tn);
  directory = fullfile (jobs, sprintf ('case-%d', c));
  job = quorlex_nn_submit (X(1:rowsX, :), DB, from, to, ea, tn, options{:}, ...
                           'jobDirectory', directory, 'keep', true, 'timeout', 120);
  tic;
  R = quorlex_nn_collect (job);
  assert_same_bits (R, expected, name);
  used = nodes_used (job, nodes, name);
  printf ('%-50s %3d blocks on %s: same bits (%.1f s)\n', name, job.blocks, strjoin (used, ' '), toc);
end

% Every option left at its default: the job directory is made in the
% current folder and goes after the successful collect. X without rows
% gives quorlex_nn's answer without a job.
cd (jobs);
before = dir ();
R = quorlex_nn_slurm (X, DB, i, i + 1, 0, 0);
assert_same_bits (R, quorlex_nn (X, DB, i, i + 1, 0, 0), 'the defaults');
after = dir ();
if ~isequal (sort ({before.name}), sort ({after.name}))
  error ('a job with the defaults left %s', strjoin (setdiff ({after.name}, {before.name}), ', '));
end
assert_same_bits (quorlex_nn_slurm (X(1:0, :), DB, 0, 0, 0, 0), zeros (0, 3), 'X without rows');
