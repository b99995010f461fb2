function Z = znormalized_rows (A)
  % Each row of A brought to mean 0 and sample standard deviation 1 with the
  % module's operations in its order: sums over the columns left to right,
  % mean = sum / n, deviation = sqrt (sum of squared deviations / (n - 1)).
  n = columns (A);
  s = zeros (rows (A), 1);
  for k = 1:n
    s = s + A(:,k);
  end
  m = s / n;
  q = zeros (rows (A), 1);
  for k = 1:n
    d = A(:,k) - m;
    q = q + d .* d;
  end
  Z = (A - m) ./ sqrt (q / (n - 1));
end
