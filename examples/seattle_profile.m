function answers = seattle_profile (picture)
% SEATTLE_PROFILE  The motif and the discord of a year of Seattle's hourly
% temperatures, from their matrix profile.
%
%   seattle_profile () reads a year of hourly air temperatures measured in
%   Seattle (examples/data/seattle-temps.csv) as one series of 8760 hours
%   (the one missing hour as NaN) and asks quorlex_mp for its matrix profile
%   with windows of 24 hours, z-normalized, the default exclusion zone:
%
%     the motif    the two 24-hour stretches (starting at any hour) whose
%                  temperature shapes are the most alike;
%     the discord  the stretch least like any other.
%
%   It checks the profile against quorlex_nn on the matrix of windows, bit
%   for bit, prints both answers and draws the series, the two stretches of
%   each answer and the profile with gnuplot into seattle_profile.png in
%   the current folder.
%
%   seattle_profile (PICTURE) writes the picture to the file PICTURE.
%
%   ANSWERS = seattle_profile (...) also returns the answers, hours counted
%   from 1 (1 January, 00:00):
%     ANSWERS.motif           the two starting hours of the motif, earlier first
%     ANSWERS.motif_dist      their distance
%     ANSWERS.discord         the starting hour of the discord
%     ANSWERS.discord_dist    its distance to its nearest stretch
%     ANSWERS.discord_match   the starting hour of that stretch
%
%   quorlex_mp and quorlex_nn must be on the path; the picture needs gnuplot.

  if nargin < 1
    picture = fullfile (pwd (), 'seattle_profile.png');
  end
  [temps, first_day] = read_days (fullfile (fileparts (mfilename ('fullpath')), ...
                                            'data', 'seattle-temps.csv'));
  T = reshape (temps.', [], 1);          % hour by hour
  m = 24;
  fprintf ('Seattle, hourly air temperatures: %d hours, windows of %d hours.\n', numel (T), m);

  ON = 0;                                % quorlex's switches: 0 turns a feature on
  tic ();
  P = quorlex_mp (T, m, [], ON);
  fprintf ('quorlex_mp: the profile of %d windows in %.3f s.\n', rows (P), toc ());

  % The same profile from quorlex_nn on the matrix of windows, bit for bit.
  at = (1:numel (T) - m + 1)' + (0:m - 1);
  W = T(at);
  k = (0:rows (W) - 1)';
  zone = ceil (m / 4);
  tic ();
  R = quorlex_nn (W, W, k - zone, k + zone + 1, ON, ON);
  same = isequal (typecast (R(:, 1:2)(:), 'uint64'), typecast (P(:), 'uint64'));
  fprintf ('quorlex_nn on the %dx%d window matrix: %.3f s, %s.\n', rows (W), m, toc (), ...
           ifelse_text (same, 'the same bits', 'DIFFERENT bits'));
  if ~same
    error ('seattle_profile: quorlex_mp and quorlex_nn differ');
  end

  % Windows holding the missing hour never match: their distance is the
  % square root of the largest finite double. The discord is the largest of
  % the others.
  dist = P(:, 2);
  found = dist < sqrt (realmax ());
  [motif_dist, i] = min (dist);
  d = dist;
  d(~found) = -Inf;
  [discord_dist, j] = max (d);
  answers.motif = sort ([i, P(i, 1) + 1]);
  answers.motif_dist = motif_dist;
  answers.discord = j;
  answers.discord_dist = discord_dist;
  answers.discord_match = P(j, 1) + 1;
  hour = @(h) datestr (first_day + (h - 1) / 24, 'dd mmm HH:MM');
  fprintf ('\nMotif: the stretches from %s and from %s, distance %.6g.\n', ...
           hour (answers.motif(1)), hour (answers.motif(2)), motif_dist);
  fprintf ('Discord: the stretch from %s, distance %.6g to its nearest (from %s).\n', ...
           hour (j), discord_dist, hour (answers.discord_match));
  fprintf ('(%d windows hold the missing hour and match none.)\n', sum (~found));

  draw (picture, T, P, found, m, answers, hour);
end

function t = ifelse_text (c, yes, no)
  if c
    t = yes;
  else
    t = no;
  end
end

function draw (picture, T, P, found, m, a, hour)
  profile = P(:, 2);
  profile(~found) = NaN;
  curves = [(1:numel (T))', T, [profile; NaN(m - 1, 1)]];
  if draw_with_gnuplot (curves, @(fid, data) write_panels (fid, data, picture, numel (T), m, a, hour), ...
                        'seattle_profile')
    fprintf ('\nPicture of the series and its profile: %s\n', picture);
  end
end

function write_panels (fid, data, picture, n, m, a, hour)
  fprintf (fid, 'set encoding utf8\n');
  fprintf (fid, 'set terminal pngcairo size 1500,800 enhanced font "Sans,11"\n');
  fprintf (fid, 'set output %s\n', gnuplot_string (picture));
  fprintf (fid, 'set datafile missing "NaN"\n');
  fprintf (fid, 'set multiplot layout 2,1 title "Seattle, hourly air temperature, and its matrix profile (windows of %d hours)" font ",13"\n', m);
  fprintf (fid, 'set xrange [1:%d]\nset grid\nset key top left\n', n);
  for s = [a.motif a.discord]
    fprintf (fid, 'set object rect from %d, graph 0 to %d, graph 1 fc rgb "%s" fs transparent solid 0.35 noborder\n', ...
             s, s + m - 1, ifelse_text (s == a.discord, '#e08080', '#80b0e0'));
  end
  fprintf (fid, 'set ylabel "temperature (\\302\\260F)"\nset xlabel ""\n');
  fprintf (fid, 'plot %s using 1:2 with lines lw 1 lc rgb "#404040" title "temperature; motif (blue) from %s and %s, discord (red) from %s"\n', ...
           data, hour (a.motif(1)), hour (a.motif(2)), hour (a.discord));
  fprintf (fid, 'unset object\n');
  fprintf (fid, 'set ylabel "distance to the nearest window"\nset xlabel "hour of the year (window start)"\n');
  fprintf (fid, 'plot %s using 1:3 with lines lw 1 lc rgb "#2060a0" title "matrix profile (z-normalized)"\n', ...
           data);
  fprintf (fid, 'unset multiplot\n');
end
