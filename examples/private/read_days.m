function [temps, first_day] = read_days (file)
  % One row a day, one column an hour (00:00 first); a missing reading is NaN.
  text = fileread (file);
  body = text(find (text == sprintf ('\n'), 1) + 1:end);
  v = reshape (sscanf (body, '%d/%d/%d %d:%d,%f'), 6, []);
  day = datenum (v(1,:), v(2,:), v(3,:));
  first_day = min (day);
  row = day - first_day + 1;
  temps = NaN (max (row), 24);
  temps(sub2ind (size (temps), row, v(4,:) + 1)) = v(6,:);
end
