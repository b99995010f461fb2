function answers = seattle_chain ()
% SEATTLE_CHAIN  The motif, the discord and the longest time-series chain of
% a year of Seattle's hourly temperatures, from one quorlex_profile call.
%
%   seattle_chain () reads a year of hourly air temperatures measured in
%   Seattle (examples/data/seattle-temps.csv) as one series of 8760 hours
%   (the one missing hour as NaN) and asks quorlex_profile for its matrix
%   profile with windows of 24 hours, z-normalized, the default exclusion
%   zone (ceil(24/4) = 6 hours), with its left and right profiles:
%
%     the motif    the two 24-hour stretches whose shapes are most alike;
%     the discord  the stretch least like any other;
%     a chain      stretches each of which is the nearest later stretch of
%                  the one before it (its right neighbour, IR) and has that
%                  one as its nearest earlier stretch (its left neighbour,
%                  IL): a shape that drifts, one step at a time. The longest
%                  such chain is printed.
%
%   ANSWERS = seattle_chain () also returns, hours counted from 1
%   (1 January, 00:00):
%     ANSWERS.motif          the motif's two starting hours, earlier first
%     ANSWERS.motif_dist     their distance
%     ANSWERS.discord        the discord's starting hour
%     ANSWERS.discord_dist   its distance to its nearest stretch
%     ANSWERS.chain          the longest chain's starting hours, in time
%                            order (the first of the longest)
%     ANSWERS.chain_dist     the distance of each link, PR along the chain
%
%   quorlex_profile must be on the path.

  temps = read_days (fullfile (fileparts (mfilename ('fullpath')), 'data', 'seattle-temps.csv'));
  T = reshape (temps.', [], 1);          % hour by hour
  m = 24;
  [P, I, ~, IL, PR, IR] = quorlex_profile (T, m);
  fprintf ('Seattle, hourly air temperatures: %d hours, %d windows of %d hours.\n', numel (T), numel (P), m);
  fprintf ('(%d windows hold the missing hour and have no neighbour.)\n', sum (isnan (P)));

  % min and max pass over NaN: the windows without a neighbour.
  [answers.motif_dist, a] = min (P);
  answers.motif = sort ([a, I(a)]);
  [answers.discord_dist, answers.discord] = max (P);

  chain = [];
  for start = 1:numel (P)
    links = start;
    while ~isnan (IR(links(end))) && IL(IR(links(end))) == links(end)
      links(end + 1) = IR(links(end)); %#ok<AGROW>
    end
    if numel (links) > numel (chain)
      chain = links;
    end
  end
  answers.chain = chain;
  answers.chain_dist = PR(chain(1:end - 1))';

  hour = @(h) datestr (datenum (2010, 1, 1) + (h - 1) / 24, 'dd mmm HH:MM');
  fprintf ('\nMotif: the stretches from %s and from %s, distance %.6g.\n', hour (answers.motif(1)), ...
           hour (answers.motif(2)), answers.motif_dist);
  fprintf ('Discord: the stretch from %s, distance %.6g to its nearest (from %s).\n', ...
           hour (answers.discord), answers.discord_dist, hour (I(answers.discord)));
  fprintf ('\nThe longest chain: %d stretches, from %s to %s,\n', numel (chain), hour (chain(1)), ...
           hour (chain(end)));
  fprintf ('each %s hours after the one before, links of distance %.4g to %.4g:\n', ...
           strjoin (arrayfun (@num2str, unique (diff (chain)), 'UniformOutput', false), ' or '), ...
           min (answers.chain_dist), max (answers.chain_dist));
  for c = 1:5:numel (chain)
    fprintf ('  %s\n', strjoin (arrayfun (hour, chain(c:min (c + 4, end)), 'UniformOutput', false), ', '));
  end
end
