function S = squared_distances (A, B)
  % S(i,j): the squared distance of row i of A and row j of B, the terms
  % added in column order as the module adds them.
  S = zeros (rows (A), rows (B));
  for k = 1:columns (A)
    d = A(:,k) - B(:,k).';
    S = S + d .* d;
  end
end
