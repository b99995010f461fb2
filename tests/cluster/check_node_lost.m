% A node's processes killed while its tasks run: Slurm requeues them on the
% other nodes and the answer is the same bits as one local call.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);
here = fileparts (mfilename ('fullpath'));

[X, DB] = cluster_inputs (40, 6, 4);
i = (0:rows (X) - 1)';
expected = quorlex_nn (X, DB, i - 2, i + 3, 0, 0);
directory = fullfile (jobs, 'a node lost');
job = quorlex_nn_submit (X, DB, i - 2, i + 3, 0, 0, 'blocks', 6, 'timeout', 150, 'keep', true, ...
                         'jobDirectory', directory, 'hostProgram', fullfile (here, 'slow_host.sh'));
killed = running_blocks (job, 'n2', 30, 1);
tic;
if system (sprintf ('bash %s kill-node %s n2', fullfile (here, 'cluster.sh'), state)) ~= 0
  error ('cannot kill node n2');
end
R = quorlex_nn_collect (job);
assert_same_bits (R, expected, 'a node lost');
for b = killed
  saved = load (fullfile (directory, sprintf ('result-%d.bin', b)));
  if strcmp (saved.node, 'n2') || str2double (saved.restarts) < 1
    error ('block %d was not rerun elsewhere: node %s, restarts %s', b, saved.node, saved.restarts);
  end
end
printf ('n2 killed while it ran blocks %s: rerun elsewhere, same bits, %.1f s after the kill\n', ...
        mat2str (killed), toc);
if system (sprintf ('bash %s wait-idle %s', fullfile (here, 'cluster.sh'), state)) ~= 0
  error ('node n2 did not come back');
end
