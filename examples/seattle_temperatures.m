function answers = seattle_temperatures (picture)
% SEATTLE_TEMPERATURES  Similar days in a year of Seattle's hourly temperatures.
%
%   seattle_temperatures () cuts a year of hourly air temperatures measured in
%   Seattle (examples/data/seattle-temps.csv) into one 24-hour curve per day
%   and asks quorlex_nn and quorlex two questions:
%
%     (a) which two different days of the year had the most similar
%         temperature shape (z-normalized curves, so a warm and a cool day
%         with the same rise and fall count as alike);
%     (b) which day of the second half of the year best matches 15 April,
%         by raw temperatures and by shape.
%
%   It prints the dates, the distances and how much work early abandoning
%   saved, and draws the matched days with gnuplot into
%   seattle_temperatures.png in the current folder.
%
%   seattle_temperatures (PICTURE) writes the picture to the file PICTURE.
%
%   ANSWERS = seattle_temperatures (...) also returns the answers, days
%   counted from 1 (1 January), distances as quorlex_nn and quorlex give them:
%     ANSWERS.shape_pair         the two days of (a), earlier day first
%     ANSWERS.shape_dist         their distance
%     ANSWERS.chosen             the day of (b)
%     ANSWERS.raw_match, ANSWERS.raw_dist      (b) by raw temperatures
%     ANSWERS.shape_match, ANSWERS.shape_dist_b  (b) by shape
%
%   quorlex and quorlex_nn must be on the path; the picture needs gnuplot.

  if nargin < 1
    picture = fullfile (pwd (), 'seattle_temperatures.png');
  end
  [temps, first_day] = read_days (fullfile (fileparts (mfilename ('fullpath')), ...
                                            'data', 'seattle-temps.csv'));
  ndays = size (temps, 1);
  fprintf ('Seattle, hourly air temperatures: %d days from %s to %s, one row of 24 hours a day.\n', ...
           ndays, day_name (first_day, 1), day_name (first_day, ndays));
  complete = all (~isnan (temps), 2);
  for d = find (~complete)'
    fprintf (['%s has no reading at%s; its row holds NaN there, and a pair with a NaN\n' ...
              'never wins in quorlex, so that day takes part in no answer.\n'], ...
             day_name (first_day, d), sprintf (' %02d:00', find (isnan (temps(d,:))) - 1));
  end

  % quorlex's switches: 0 turns a feature on, 1 turns it off.
  ON = 0;  OFF = 1;

  % (a) The most similar pair of different days. Every day is its own
  % closest match (distance 0), so each day must be compared with the whole
  % year except itself: quorlex's indX leaves one row out for all rows of X
  % at once, which would take a call per day. quorlex_nn leaves a range out
  % per row of X: row r of X skips the rows days(r) - 1 <= j < days(r) of DB
  % (0-based), that is its own day, and returns each day's nearest other
  % day. The smallest of these, the first of equal distances, is the true
  % answer over all pairs, earlier day first. Days with a missing reading
  % stay out of X; as rows of DB they never win (a NaN distance never does).
  days = find (complete);
  with_ea = quorlex_nn (temps(days,:), temps, days - 1, days, ON, ON);
  without = quorlex_nn (temps(days,:), temps, days - 1, days, OFF, ON);
  same_answer (with_ea(:,1:2), without(:,1:2));
  work = [sum(with_ea(:,3)) sum(without(:,3))];   % squared differences: abandoning on, off
  [dist, at] = min (with_ea(:,2));
  best = [dist days(at) with_ea(at,1) + 1];       % distance, day, matching day
  answers.shape_pair = best(2:3);
  answers.shape_dist = best(1);
  fprintf ('\n(a) The two days with the most similar temperature shape (z-normalized):\n');
  fprintf ('    %s and %s, distance %.6g\n', day_name (first_day, best(2)), ...
           day_name (first_day, best(3)), best(1));
  print_work ('    ', work);

  % (b) One day of the first half against every day of the second half.
  % The two halves share no day, so nothing needs leaving out: indX = -1.
  this_year = year_of (first_day);
  second = (datenum (this_year, 7, 1) - first_day + 1):ndays;
  chosen = datenum (this_year, 4, 15) - first_day + 1;
  answers.chosen = chosen;
  fprintf ('\n(b) The day from %s to %s closest to %s:\n', day_name (first_day, second(1)), ...
           day_name (first_day, second(end)), day_name (first_day, chosen));
  [answers.raw_match, answers.raw_dist] = match_in (temps, chosen, second, OFF, ...
      'by raw temperatures', first_day);
  fprintf ('        (root mean square difference %.3g degrees Fahrenheit an hour)\n', ...
           answers.raw_dist / sqrt (size (temps, 2)));
  [answers.shape_match, answers.shape_dist_b] = match_in (temps, chosen, second, ON, ...
      'by shape (z-normalized)', first_day);

  draw (picture, temps, first_day, answers);
end

function [match, dist] = match_in (temps, chosen, candidates, tonormalize, how, first_day)
  ON = 0;  OFF = 1;
  with_ea = quorlex (temps(chosen,:), temps(candidates,:), -1, ON, tonormalize);
  without = quorlex (temps(chosen,:), temps(candidates,:), -1, OFF, tonormalize);
  same_answer (with_ea(1:3), without(1:3));
  match = candidates(with_ea(2) + 1);
  dist = with_ea(3);
  fprintf ('    %-24s %s, distance %.6g\n', [how ':'], day_name (first_day, match), dist);
  print_work ('        ', [with_ea(4) without(4)]);
end

function same_answer (with_ea, without)
  % Early abandoning only saves work: the rows matched and their distances
  % stay the same.
  if ~isequal (with_ea, without)
    error ('seattle_temperatures: early abandoning changed the answer');
  end
end

function print_work (indent, work)
  fprintf ('%searly abandoning computed %d of %d squared differences (%.1f%% of the work saved)\n', ...
           indent, work(1), work(2), 100 * (1 - work(1) / work(2)));
end

function name = day_name (first_day, d)
  name = datestr (first_day + d - 1, 'ddd dd mmm yyyy');
end

function y = year_of (day)
  v = datevec (day);
  y = v(1);
end

function z = znormalized (t)
  z = (t - mean (t)) / std (t);
end

function draw (picture, temps, first_day, a)
  % One panel a question, each with its two days, one column a curve.
  z = @(d) znormalized (temps(d,:))';
  curves = [(0:size (temps, 2) - 1)', z(a.shape_pair(1)), z(a.shape_pair(2)), ...
            temps([a.chosen a.raw_match],:)', z(a.chosen), z(a.shape_match)];
  if draw_with_gnuplot (curves, @(fid, data) write_panels (fid, data, picture, first_day, a), ...
                        'seattle_temperatures')
    fprintf ('\nPicture of the matched days: %s\n', picture);
  end
end

function write_panels (fid, data, picture, first_day, a)
  n = @(d) datestr (first_day + d - 1, 'dd mmm');
  shape = 'z-normalized temperature';
  % Text in UTF-8, the degree sign as gnuplot's octal escapes: the script
  % itself stays ASCII in either host.
  fprintf (fid, 'set encoding utf8\n');
  fprintf (fid, 'set terminal pngcairo size 1500,480 enhanced font "Sans,11"\n');
  fprintf (fid, 'set output %s\n', gnuplot_string (picture));
  fprintf (fid, ['set multiplot layout 1,3 title "Seattle, hourly air temperature in %d: ' ...
                 'days that quorlex matched" font ",13"\n'], year_of (first_day));
  fprintf (fid, 'set xlabel "hour of the day"\nset xrange [0:23]\nset xtics 0,3,23\nset grid\n');
  % (a)'s two days lie on top of each other: the second is drawn dashed with
  % open marks, and their difference runs along zero.
  first = n(a.shape_pair(1));
  second = n(a.shape_pair(2));
  fprintf (fid, 'set key bottom right\n');
  panel (fid, data, 2, '(a) the most similar shape of any two days', shape, first, ...
         sprintf ('%s (distance %.3g)', second, a.shape_dist), ...
         ', "" using 1:($3 - $2) with lines lw 1.5 lc "gray40" title "difference: the curves coincide"');
  fprintf (fid, 'set key top left\n');
  panel (fid, data, 4, sprintf ('(b) the day of Jul-Dec closest to %s, raw', n(a.chosen)), ...
         'temperature (\302\260F)', n(a.chosen), ...
         sprintf ('%s (distance %.3g)', n(a.raw_match), a.raw_dist), '');
  panel (fid, data, 6, sprintf ('(b) the day of Jul-Dec closest to %s, by shape', n(a.chosen)), ...
         shape, n(a.chosen), sprintf ('%s (distance %.3g)', n(a.shape_match), a.shape_dist_b), '');
  fprintf (fid, 'unset multiplot\n');
end

function panel (fid, data, column, title, ylabel, day_title, match_title, more_curves)
  % Columns COLUMN and COLUMN + 1 of the data file DATA (a gnuplot string)
  % against the hour in column 1, then MORE_CURVES (gnuplot plot clauses,
  % each starting with a comma).
  fprintf (fid, 'set title "%s"\nset ylabel "%s"\n', title, ylabel);
  fprintf (fid, ['plot %s using 1:%d with linespoints lw 2 pt 7 ps 0.6 title "%s", ' ...
                 '"" using 1:%d with linespoints lw 2 dt 2 pt 6 ps 1.2 title "%s"%s\n'], ...
           data, column, day_title, column + 1, match_title, more_curves);
end
