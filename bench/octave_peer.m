% The vectorized expression a host user would write for the nearest pair:
% squared norms plus a matrix product, then the minimum.
%   octave-cli octave_peer.m X.bin DB.bin rowsX rowsDB dimension runs
% Prints which BLAS is loaded, then "result <median ms> <posX> <posDB>" (0-based).
%   octave-cli octave_peer.m X.bin DB.bin rowsX rowsDB dimension runs labels.bin [leave-one-out]
% Each X row's nearest DB row instead: the same expression and the minimum
% of each row, on blocks of X rows that keep a block's distances near
% 128 MB; with leave-one-out, X holds the first rows of DB and each row
% leaves itself out. Writes the 0-based rows as doubles to labels.bin and
% prints "rows <median ms> <rowsX> <rowsDB>".
args = argv();
rowsX = str2double(args{3}); rowsDB = str2double(args{4});
dimension = str2double(args{5}); runs = str2double(args{6});
fid = fopen(args{1}, 'r'); X = fread(fid, [dimension, rowsX], 'double')'; fclose(fid);
fid = fopen(args{2}, 'r'); DB = fread(fid, [dimension, rowsDB], 'double')'; fclose(fid);

X * DB(1:min(rowsDB, 4), :)';   % loads the BLAS before it is reported
libs = regexp(fileread('/proc/self/maps'), '/\S*blas\S*', 'match');
printf('Octave %s, BLAS libraries loaded: %s\n', version(), strjoin(unique(libs), ' '));

times = zeros(runs, 1);
if numel(args) == 6
  for r = 1:runs
    tic;
    D = sum(X .^ 2, 2) + sum(DB .^ 2, 2)' - 2 * (X * DB');
    [~, at] = min(D(:));
    times(r) = toc * 1000;
  end
  [i, j] = ind2sub(size(D), at);
  printf('result %.3f %d %d\n', median(times), i - 1, j - 1);
else
  leaveOneOut = numel(args) == 8 && strcmp(args{8}, 'leave-one-out');
  blockRows = max(1, floor(2^24 / rowsDB));
  nearest = zeros(rowsX, 1);
  for r = 1:runs
    tic;
    for first = 1:blockRows:rowsX
      last = min(rowsX, first + blockRows - 1);
      D = sum(X(first:last, :) .^ 2, 2) + sum(DB .^ 2, 2)' - 2 * (X(first:last, :) * DB');
      if leaveOneOut
        D(sub2ind(size(D), 1:last - first + 1, first:last)) = Inf;
      end
      [~, nearest(first:last)] = min(D, [], 2);
    end
    times(r) = toc * 1000;
  end
  fid = fopen(args{7}, 'w'); fwrite(fid, nearest - 1, 'double'); fclose(fid);
  printf('rows %.3f %d %d\n', median(times), rowsX, rowsDB);
end
