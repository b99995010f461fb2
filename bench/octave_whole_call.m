% The whole call through Octave on raw windows: quorlex (which z-normalizes
% its copies) against what a user would write for the same search.
%   octave-cli octave_whole_call.m <module dir> X.bin DB.bin rowsX rowsDB dimension runs
% Prints "quorlex <ms> <posX> <posDB>" and "expression <ms> <posX> <posDB>"
% (median times, 0-based rows).
args = argv();
addpath(args{1});
rowsX = str2double(args{4}); rowsDB = str2double(args{5});
dimension = str2double(args{6}); runs = str2double(args{7});
fid = fopen(args{2}, 'r'); X = fread(fid, [dimension, rowsX], 'double')'; fclose(fid);
fid = fopen(args{3}, 'r'); DB = fread(fid, [dimension, rowsDB], 'double')'; fclose(fid);

module = zeros(runs, 1); expression = zeros(runs, 1);
for r = 1:runs
  tic;
  result = quorlex(X, DB, -1, 0, 0);   % early abandoning on, normalization on
  module(r) = toc * 1000;
  tic;
  Xn = (X - mean(X, 2)) ./ std(X, 0, 2);
  DBn = (DB - mean(DB, 2)) ./ std(DB, 0, 2);
  D = sum(Xn .^ 2, 2) + sum(DBn .^ 2, 2)' - 2 * (Xn * DBn');
  [~, at] = min(D(:));
  expression(r) = toc * 1000;
end
[i, j] = ind2sub(size(D), at);
printf('quorlex %.3f %d %d\n', median(module), result(1), result(2));
printf('expression %.3f %d %d\n', median(expression), i - 1, j - 1);
