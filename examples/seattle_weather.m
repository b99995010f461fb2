function answers = seattle_weather (picture)
% SEATTLE_WEATHER  The most alike and the most unusual four weeks of Seattle's daily highs.
%
%   seattle_weather () reads four years of daily maximum temperatures
%   measured in Seattle (examples/data/seattle-weather.csv, 2012 to 2015),
%   cuts them into overlapping windows of 28 days, one window a row, and
%   computes their matrix profile with one quorlex_nn call: for each window
%   the z-normalized distance to its nearest other window. Windows that
%   start within 14 days of each other share more than half their days and
%   would match each other trivially, so each row leaves them out: row r
%   (0-based) of X = DB leaves out the rows r - 14 <= j < r + 15.
%
%   The profile's smallest row is the motif: the two four-week stretches
%   whose highs rose and fell most alike. Its largest is the discord: the
%   stretch least like any other. It prints both and draws the series with
%   them marked, and the profile below it, with gnuplot into
%   seattle_weather.png in the current folder.
%
%   seattle_weather (PICTURE) writes the picture to the file PICTURE.
%
%   ANSWERS = seattle_weather (...) also returns the answers, windows named
%   by their first day counted from 1 (1 January 2012):
%     ANSWERS.window, ANSWERS.zone   28 days, and the 14 days either side left out
%     ANSWERS.highs          the daily maximum temperatures, one a day
%     ANSWERS.profile        each window's distance to its nearest other window
%     ANSWERS.nearest        that nearest window
%     ANSWERS.motif          the motif's two windows: the profile's first
%                            smallest row, then its nearest
%     ANSWERS.motif_dist     their distance
%     ANSWERS.discord        the profile's first largest row
%     ANSWERS.discord_dist   its distance to its nearest window
%
%   quorlex_nn must be on the path; the picture needs gnuplot.

  if nargin < 1
    picture = fullfile (pwd (), 'seattle_weather.png');
  end
  [highs, first_day] = read_highs (fullfile (fileparts (mfilename ('fullpath')), ...
                                             'data', 'seattle-weather.csv'));
  window = 28;
  zone = 14;
  windows = numel (highs) - window + 1;
  fprintf ('Seattle, daily maximum temperature: %d days from %s to %s, %d windows of %d days.\n', ...
           numel (highs), day_name (first_day, 1), day_name (first_day, numel (highs)), ...
           windows, window);

  % quorlex_nn's switches: 0 turns a feature on, 1 turns it off.
  ON = 0;  OFF = 1;
  W = highs((1:windows)' + (0:window - 1));        % one window a row
  r = (0:windows - 1)';                            % each row's own 0-based number
  with_ea = quorlex_nn (W, W, r - zone, r + zone + 1, ON, ON);
  without = quorlex_nn (W, W, r - zone, r + zone + 1, OFF, ON);
  if ~isequal (with_ea(:,1:2), without(:,1:2))
    error ('seattle_weather: early abandoning changed the profile');
  end
  answers.window = window;
  answers.zone = zone;
  answers.highs = highs;
  answers.profile = with_ea(:,2);
  answers.nearest = with_ea(:,1) + 1;

  [answers.motif_dist, at] = min (answers.profile);
  answers.motif = [at answers.nearest(at)];
  % A row with nothing left to compare would get the search's starting
  % distance, the square root of the largest double; none does here, but
  % such a row is no discord.
  compared = answers.profile < sqrt (realmax ());
  [answers.discord_dist, at] = max (answers.profile .* compared);
  answers.discord = at;

  stretch = @(d) sprintf ('%s to %s', day_name (first_day, d), day_name (first_day, d + window - 1));
  fprintf ('\nThe motif, the two most alike stretches of %d days (z-normalized):\n', window);
  fprintf ('    %s\n    %s\n    distance %.6g\n', stretch (answers.motif(1)), ...
           stretch (answers.motif(2)), answers.motif_dist);
  fprintf ('\nThe discord, the stretch least like any other:\n');
  fprintf ('    %s, distance %.6g to its nearest, %s\n', stretch (answers.discord), ...
           answers.discord_dist, stretch (answers.nearest(answers.discord)));
  fprintf ('\nearly abandoning computed %d of %d squared differences (%.1f%% of the work saved)\n', ...
           sum (with_ea(:,3)), sum (without(:,3)), 100 * (1 - sum (with_ea(:,3)) / sum (without(:,3))));

  draw (picture, first_day, answers);
end

function [highs, first_day] = read_highs (file)
  % One value a day, in the file's order: a header line, then lines
  % date,precipitation,temp_max,temp_min,wind,weather. sscanf reads each
  % number as the double nearest to its decimals (textscan need not).
  text = fileread (file);
  body = text(find (text == sprintf ('\n'), 1) + 1:end);
  v = reshape (sscanf (body, '%d/%d/%d,%f,%f,%f,%f,%*s'), 7, []);
  day = datenum (v(1,:), v(2,:), v(3,:))';
  if ~isequal (diff (day), ones (numel (day) - 1, 1))
    error ('seattle_weather: %s does not hold one line a day', file);
  end
  first_day = day(1);
  highs = v(5,:)';
end

function name = day_name (first_day, d)
  name = datestr (first_day + d - 1, 'dd mmm yyyy');
end

function draw (picture, first_day, a)
  % Top: the series, the motif's and the discord's windows drawn over it.
  % Bottom: the profile, a point a window at its first day.
  days = numel (a.highs);
  over = @(d) mark (days, d:d + a.window - 1, a.highs);
  curves = [(1:days)', a.highs, over(a.motif(1)), over(a.motif(2)), over(a.discord), ...
            mark(days, 1:numel (a.profile), a.profile), mark(days, a.motif, a.profile), ...
            mark(days, a.discord, a.profile)];
  if draw_with_gnuplot (curves, @(fid, data) write_panels (fid, data, picture, first_day, a), ...
                        'seattle_weather')
    fprintf ('\nPicture of the series and its profile: %s\n', picture);
  end
end

function column = mark (days, at, values)
  % A column of DAYS points, VALUES at the days AT, elsewhere none.
  column = NaN (days, 1);
  column(at) = values(at);
end

function write_panels (fid, data, picture, first_day, a)
  % Years as the x tics, the days counted from 1 as in the data file.
  v = datevec (first_day);
  years = v(1):v(1) + 4;
  tics = strjoin (arrayfun (@(y) sprintf ('"%d" %d', y, datenum (y, 1, 1) - first_day + 1), ...
                            years, 'UniformOutput', false), ', ');
  n = @(d) datestr (first_day + d - 1, 'dd mmm yyyy');
  fprintf (fid, 'set encoding utf8\n');
  fprintf (fid, 'set terminal pngcairo size 1400,800 enhanced font "Sans,11"\n');
  fprintf (fid, 'set output %s\n', gnuplot_string (picture));
  fprintf (fid, 'set multiplot layout 2,1 title "Seattle, daily maximum temperature: the matrix profile of %d-day windows" font ",13"\n', ...
           a.window);
  fprintf (fid, 'set lmargin 10\nset xrange [1:%d]\nset xtics (%s)\nset grid\nset key top left horizontal\n', ...
           numel (a.highs), tics);
  fprintf (fid, 'set title "the series, with the motif and the discord"\nset ylabel "maximum temperature (\\302\\260C)"\n');
  fprintf (fid, 'set yrange [-5:45]\n');
  fprintf (fid, ['plot %s using 1:2 with lines lc rgb "#a0a0a0" title "daily maximum", ' ...
                 '"" using 1:3 with lines lw 3 lc rgb "#0060c0" title "motif: from %s", ' ...
                 '"" using 1:4 with lines lw 3 lc rgb "#00a040" title "motif: from %s (distance %.3g)", ' ...
                 '"" using 1:5 with lines lw 3 lc rgb "#d00000" title "discord: from %s (distance %.3g)"\n'], ...
           data, n(a.motif(1)), n(a.motif(2)), a.motif_dist, n(a.discord), a.discord_dist);
  fprintf (fid, 'set title "the matrix profile: each window''s distance to its nearest other window (z-normalized, %d days either side left out)"\n', ...
           a.zone);
  fprintf (fid, 'set ylabel "distance"\nset xlabel "first day of the window"\nset yrange [*:*]\n');
  fprintf (fid, ['plot %s using 1:6 with lines lc rgb "#404040" title "profile", ' ...
                 '"" using 1:7 with points pt 7 ps 1.5 lc rgb "#0060c0" title "motif", ' ...
                 '"" using 1:8 with points pt 7 ps 1.5 lc rgb "#d00000" title "discord"\n'], data);
  fprintf (fid, 'unset multiplot\n');
end
