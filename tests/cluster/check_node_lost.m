% A node's processes killed while its tasks run: Slurm requeues them on the
% other nodes and the answer is the same bits as one local call, for
% quorlex_nn and for quorlex_mp (k nearest with L and R).
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);
here = fileparts (mfilename ('fullpath'));

[X, DB] = cluster_inputs (40, 6, 4);
i = (0:rows (X) - 1)';
randn ('state', 4);
T = cumsum (randn (400, 1));
T(100:129) = T(10:39);
[P, L, R] = quorlex_mp (T, 20, [], 0, [], 3);
% name, the submission, the collect, the expected result
searches = {
  'quorlex_nn', @(varargin) quorlex_nn_submit (X, DB, i - 2, i + 3, 0, 0, varargin{:}), ...
  @quorlex_nn_collect, quorlex_nn(X, DB, i - 2, i + 3, 0, 0)
  'quorlex_mp', @(varargin) quorlex_mp_submit (T, 20, [], 0, [], 3, 'sides', true, varargin{:}), ...
  @mp_sides, [P L R]
};
function R = mp_sides (job)
  [P, L, R] = quorlex_mp_collect (job);
  R = [P L R];
end
for s = 1:rows (searches)
  [name, submit, collect, expected] = searches{s, :};
  directory = fullfile (jobs, sprintf ('%s: a node lost', name));
  job = submit ('blocks', 6, 'timeout', 150, 'keep', true, 'jobDirectory', directory, ...
                'hostProgram', fullfile (here, 'slow_host.sh'));
  killed = running_blocks (job, 'n2', 30, 1);
  tic;
  if system (sprintf ('bash %s kill-node %s n2', fullfile (here, 'cluster.sh'), state)) ~= 0
    error ('cannot kill node n2');
  end
  assert_same_bits (collect (job), expected, [name ', a node lost']);
  for b = killed
    saved = load (fullfile (directory, sprintf ('result-%d.bin', b)));
    if strcmp (saved.node, 'n2') || str2double (saved.restarts) < 1
      error ('%s: block %d was not rerun elsewhere: node %s, restarts %s', name, b, saved.node, saved.restarts);
    end
  end
  printf ('%s: n2 killed while it ran blocks %s: rerun elsewhere, same bits, %.1f s after the kill\n', ...
          name, mat2str (killed), toc);
  if system (sprintf ('bash %s wait-idle %s', fullfile (here, 'cluster.sh'), state)) ~= 0
    error ('node n2 did not come back');
  end
end
