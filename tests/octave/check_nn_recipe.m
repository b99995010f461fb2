function check_nn_recipe()
  % The matrix profile recipe of quorlex_nn's help text, line for line, on a
  % random walk with a gap (NaN) and a flat stretch, whose windows have no
  % neighbour: its motif and discord, and their distances bit for bit, as a
  % search in plain Octave finds them (normalized and summed in the
  % module's order); and the recipe's old form, max(P(:,2)), picks a window
  % without a neighbour here.
  randn('state', 21);
  s = cumsum(randn(700, 1));
  s(201:215) = NaN;        % a gap
  s(401:460) = s(400);     % a flat stretch
  m = 24;
  z = m / 4;
  % The recipe.
  W = hankel(s(1:m), s(m:end)).';           % one window per row
  j = (0:rows(W)-1)';
  P = quorlex_nn(W, W, j - z, j + z + 1, 0, 0);
  d = P(:,2);
  d(d == sqrt(realmax)) = NaN;              % windows without a neighbour
  [~, motif] = min(d);                      % window closest to another
  [~, discord] = max(d);                    % window farthest from all others

  best = nearest_in_plain_octave(W, z);
  without = isnan(best);
  assert(any(without) && all(without == isnan(d)), 'the windows without a neighbour');
  [~, motif_plain] = min(best);
  [~, discord_plain] = max(best);
  assert(motif == motif_plain, 'motif %d, plain %d', motif, motif_plain);
  assert(discord == discord_plain, 'discord %d, plain %d', discord, discord_plain);
  assert_same_bits(d([motif discord]), best([motif discord]), 'the distances');
  [~, old_discord] = max(P(:,2));
  assert(without(old_discord), 'max(P(:,2)) picks window %d, which has a neighbour', old_discord);
  printf('motif %d, discord %d, %d windows without a neighbour (max(P(:,2)) gives %d)\n', ...
         motif, discord, nnz(without), old_discord);
end

% Each window's distance to its nearest outside its zone, NaN where it has
% none: z-normalized as the module does (sums in order, the sample standard
% deviation), squared differences summed in order.
function best = nearest_in_plain_octave(W, z)
  [n, m] = size(W);
  mu = zeros(n, 1);
  for c = 1:m
    mu = mu + W(:,c);
  end
  mu = mu / m;
  q = zeros(n, 1);
  for c = 1:m
    e = W(:,c) - mu;
    q = q + e .* e;
  end
  Z = (W - mu) ./ sqrt(q / (m - 1));
  S = zeros(n, n);
  for c = 1:m
    e = Z(:,c) - Z(:,c).';
    S = S + e .* e;
  end
  i = (1:n)';
  S(abs(i - i.') <= z) = NaN;
  best = sqrt(min(S, [], 2));              % min skips NaN; a row of NaN gives NaN
end
