function yes = is_true_or_false (value)
% IS_TRUE_OR_FALSE  Whether VALUE is a logical or real numeric scalar of 0 or 1.
  yes = (islogical (value) || isnumeric (value)) && isscalar (value) && isreal (value) ...
        && (value == 0 || value == 1);
end
