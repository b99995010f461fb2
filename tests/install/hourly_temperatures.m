function T = hourly_temperatures (examples)
  % The Seattle series of the examples folder EXAMPLES read independently of
  % the examples' own reader: hour by hour, the missing hour NaN.
  fid = fopen (fullfile (examples, 'data', 'seattle-temps.csv'));
  c = textscan (fid, '%s %f', 'Delimiter', ',', 'HeaderLines', 1);
  fclose (fid);
  when = datenum (c{1}, 'yyyy/mm/dd HH:MM');
  hour = round ((when - floor (when(1))) * 24) + 1;
  T = NaN (max (hour), 1);
  T(hour) = c{2};
end
