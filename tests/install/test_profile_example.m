% Runs the matrix profile example and checks its answers against quorlex_nn
% on the matrix of windows, made here from the data read independently, and
% that it wrote a PNG. Arguments: the examples folder, the folder of the
% modules, the picture.
[answers, examples, picture] = run_example ('seattle_profile');

T = hourly_temperatures (examples);

m = 24;
W = zeros (numel (T) - m + 1, m);
for k = 1:m
  W(:, k) = T(k:end - m + k);
end
i = (0:rows (W) - 1)';
R = quorlex_nn (W, W, i - 6, i + 7, 0, 0);
[motif_dist, a] = min (R(:, 2));
d = R(:, 2);
d(d >= sqrt (realmax ())) = -Inf;
[discord_dist, b] = max (d);
want = [sort([a, R(a, 1) + 1]), motif_dist, b, discord_dist, R(b, 1) + 1];
got = [answers.motif, answers.motif_dist, answers.discord, answers.discord_dist, answers.discord_match];
if ! isequal (got, want)
  error ('the example says %s, quorlex_nn on the windows says %s', mat2str (got, 17), mat2str (want, 17));
end
assert_png (picture, 'the profile example');
printf ('the example''s motif and discord are those of quorlex_nn on the windows; picture %s\n', picture);
