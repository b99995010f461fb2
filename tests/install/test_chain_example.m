% Runs the chain example and checks its motif, discord and longest chain
% against quorlex_mp's profile and left and right profiles of the series
% read here independently, the chain found another way: each window's chain
% length counted from the last window back. Arguments: the examples folder,
% the folder of the modules and the functions on top of them.
[examples, modules] = argv (){:};
addpath (examples);
addpath (modules);
answers = seattle_chain ();

T = hourly_temperatures (examples);

m = 24;
[R, left, right] = quorlex_mp (T, m, [], 0, [], 1);
[I, P] = from_building_block (R, 1);
IL = from_building_block (left, 1);
[IR, PR] = from_building_block (right, 1);
[motif_dist, a] = min (P);
[discord_dist, b] = max (P);
want = [sort([a I(a)]), motif_dist, b, discord_dist];
got = [answers.motif, answers.motif_dist, answers.discord, answers.discord_dist];
assert_same_bits (got, want, 'the motif and the discord');

% A window links to its right neighbour when that one's left neighbour is
% it; the right neighbour is later, so the lengths fill in from the end.
n = numel (P);
len = ones (n, 1);
for s = n:-1:1
  if ! isnan (IR(s)) && IL(IR(s)) == s
    len(s) = 1 + len(IR(s));
  end
end
[longest, s] = max (len);
chain = s;
while numel (chain) < longest
  chain(end + 1) = IR(chain(end));
end
assert_same_bits (answers.chain, chain, 'the longest chain');
assert_same_bits (answers.chain_dist, PR(chain(1:end - 1))', 'the chain''s links');
printf ('the chain example''s motif, discord and chain of %d are quorlex_mp''s\n', longest);
