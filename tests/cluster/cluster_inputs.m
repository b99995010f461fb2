function [X, DB] = cluster_inputs (rowCount, dimension, seed)
% CLUSTER_INPUTS  Generated rows with what makes a search hard to split
% without changing a bit: repeated rows (exact ties, the first must win),
% rows of DB that copy rows of X, NaN and infinities, and DB a little wider
% than X.
  rand ('state', seed);
  randn ('state', seed);
  X = cumsum (randn (rowCount, dimension), 2);
  X(2:7:end, :) = X(1:7:end - 1, :);                 % ties between rows
  X(5, 3) = NaN;
  X(9, :) = Inf;
  X(11, 2) = -Inf;
  X(13, :) = 0;                                       % constant: normalizes to NaN
  DB = [X(end:-1:1, :); X(1:3:end, :); round(X(1:5, :))];
  DB(4, 1) = NaN;
  DB(6, :) = -Inf;
  DB = [DB, randn(rows (DB), 2)];
end
