function yes = is_whole_number (value, least)
% IS_WHOLE_NUMBER  Whether VALUE is a real numeric scalar, a whole number or
% Inf, of at least LEAST.
  yes = isnumeric (value) && isscalar (value) && isreal (value) && value >= least && value == fix (value);
end
