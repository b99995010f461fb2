% quorlex_mp_slurm and quorlex_mp_submit/collect against one local
% quorlex_mp call, bit for bit, on a series with a repeated stretch (exact
% ties: the earlier window must win), NaN, Inf and a constant stretch:
% self-joins with the default zone, none, an int32 one and Inf (every
% window left out), normalized or not, AB-joins with a column TB, k
% nearest and the left and right profiles, in one band, uneven bands, a
% band per window and the default count, on 1 node and on 3.
% Arguments: the package prefix, the cluster's state folder, a scratch folder.
[prefix, state, jobs] = argv (){:};
cluster_session (prefix);
fresh_folder (jobs);

randn ('state', 9);
T = cumsum (randn (1, 300));
T(50:69) = T(10:29);
T(120) = NaN;
T(200) = Inf;
T(230:250) = 4;
TB = cumsum (randn (180, 1));
TB(20:39) = T(10:29);
% name, the inputs of quorlex_mp, the results asked for, the options, the
% nodes that must have run it
cases = {
  'self-join, default zone, 1 band', {T, 25, [], 0}, 1, {'blocks', 1}, []
  'self-join, no zone, not normalized, 7 uneven bands', {T, 25, 0, 1}, 1, {'blocks', 7}, []
  'self-join, zone Inf, 3 bands', {T, 10, Inf, 0}, 1, {'blocks', 3}, []
  'self-join, int32 zone, a band per window', {T(1:30), 8, int32(3), 0}, 1, {'blocks', 23}, []
  'self-join, k 3, L and R, zone past bands, 9 bands', {T, 25, 40, 0, [], 3}, 3, {'blocks', 9}, []
  'self-join, k 2, L and R, on 1 node, 4 bands', {T, 12, [], 1, [], int8(2)}, 3, {'blocks', 4, 'partition', 'one'}, {'n1'}
  'self-join, k 4 on 3 nodes, default bands', {T, 20, [], 0, [], 4}, 1, {}, {'n1', 'n2', 'n3'}
  'self-join, k past the windows, L, 2 bands', {T(1:40), 10, 1, 0, [], 45}, 2, {'blocks', 2}, []
  'AB-join, column TB, 5 bands', {T, 25, [], 0, TB}, 1, {'blocks', 5}, []
  'AB-join, column TA, not normalized, default bands', {T', 16, 2, 1, TB}, 1, {}, []
  'AB-join, k 3, 6 bands', {T, 16, [], 0, TB, 3}, 1, {'blocks', 6}, []
};
for c = 1:rows (cases)
  [name, inputs, outputs, options, nodes] = cases{c, :};
  expected = cell (1, outputs);
  [expected{:}] = quorlex_mp (inputs{:});
  tic;
  directory = fullfile (jobs, sprintf ('case-%d', c));
  job = quorlex_mp_submit (inputs{:}, options{:}, 'sides', outputs > 1, 'jobDirectory', directory, ...
                           'keep', true, 'timeout', 120);
  got = cell (1, outputs);
  [got{:}] = quorlex_mp_collect (job);
  assert_same_bits ([got{:}], [expected{:}], name);
  used = nodes_used (job, nodes, name);
  printf ('%-50s %3d bands on %s: same bits (%.1f s)\n', name, job.blocks, strjoin (used, ' '), toc);
end
assert_same_bits (quorlex_mp_slurm (T, 25, [], 0, TB, 'blocks', 2), quorlex_mp (T, 25, [], 0, TB), ...
                  'quorlex_mp_slurm');
printf ('quorlex_mp_slurm, AB-join in 2 bands: same bits\n');
[P, L, R] = quorlex_mp_slurm (T, 25, [], 0, [], 2, struct ('blocks', 3));
[eP, eL, eR] = quorlex_mp (T, 25, [], 0, [], 2);
assert_same_bits ([P L R], [eP eL eR], 'quorlex_mp_slurm, [P, L, R]');
printf ('quorlex_mp_slurm, k 2, [P, L, R] in 3 bands: same bits\n');
