% quorlex_mp_slurm and quorlex_mp_submit/collect against one local
% quorlex_mp call, bit for bit, on a series with a repeated stretch (exact
% ties: the earlier window must win), NaN, Inf and a constant stretch:
% self-joins with the default zone, none, an int32 one and Inf (every
% window left out), normalized or not, AB-joins with a column TB, in one
% band, uneven bands, a band per window and the default count.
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
% name, the inputs of quorlex_mp, the options
cases = {
  'self-join, default zone, 1 band', {T, 25, [], 0}, {'blocks', 1}
  'self-join, no zone, not normalized, 7 uneven bands', {T, 25, 0, 1}, {'blocks', 7}
  'self-join, zone Inf, 3 bands', {T, 10, Inf, 0}, {'blocks', 3}
  'self-join, int32 zone, a band per window', {T(1:30), 8, int32(3), 0}, {'blocks', 23}
  'AB-join, column TB, 5 bands', {T, 25, [], 0, TB}, {'blocks', 5}
  'AB-join, column TA, not normalized, default bands', {T', 16, 2, 1, TB}, {}
};
for c = 1:rows (cases)
  [name, inputs, options] = cases{c, :};
  expected = quorlex_mp (inputs{:});
  tic;
  job = quorlex_mp_submit (inputs{:}, options{:}, 'jobDirectory', fullfile (jobs, sprintf ('case-%d', c)), ...
                           'timeout', 120);
  assert_same_bits (quorlex_mp_collect (job), expected, name);
  printf ('%-50s %3d bands: same bits (%.1f s)\n', name, job.blocks, toc);
end
assert_same_bits (quorlex_mp_slurm (T, 25, [], 0, TB, 'blocks', 2), quorlex_mp (T, 25, [], 0, TB), ...
                  'quorlex_mp_slurm');
printf ('quorlex_mp_slurm, AB-join in 2 bands: same bits\n');
