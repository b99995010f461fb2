% The vectorized expression a host user would write for the nearest pair:
% squared norms plus a matrix product, then the minimum.
%   octave-cli octave_peer.m X.bin DB.bin rowsX rowsDB dimension runs
% Prints which BLAS is loaded, then "result <median ms> <posX> <posDB>" (0-based).
args = argv();
rowsX = str2double(args{3}); rowsDB = str2double(args{4});
dimension = str2double(args{5}); runs = str2double(args{6});
fid = fopen(args{1}, 'r'); X = fread(fid, [dimension, rowsX], 'double')'; fclose(fid);
fid = fopen(args{2}, 'r'); DB = fread(fid, [dimension, rowsDB], 'double')'; fclose(fid);

X * DB(1:min(rowsDB, 4), :)';   % loads the BLAS before it is reported
libs = regexp(fileread('/proc/self/maps'), '/\S*blas\S*', 'match');
printf('Octave %s, BLAS libraries loaded: %s\n', version(), strjoin(unique(libs), ' '));

times = zeros(runs, 1);
for r = 1:runs
  tic;
  D = sum(X .^ 2, 2) + sum(DB .^ 2, 2)' - 2 * (X * DB');
  [~, at] = min(D(:));
  times(r) = toc * 1000;
end
[i, j] = ind2sub(size(D), at);
printf('result %.3f %d %d\n', median(times), i - 1, j - 1);
