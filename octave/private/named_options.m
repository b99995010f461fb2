function [options, given] = named_options (args, options, caller, unknown)
% NAMED_OPTIONS  The struct OPTIONS of defaults with the values that ARGS (a
% cell array: one struct, or name/value pairs) gives, names in any case, the
% last of a name given twice winning; GIVEN lists the names given, as OPTIONS
% spells them. ARGS of another form are the error CALLER:badOption, a name
% that OPTIONS lacks CALLER:UNKNOWN.
  if isscalar (args) && isstruct (args{1}) && isscalar (args{1})
    pairs = [fieldnames(args{1})'; struct2cell(args{1})'];
  elseif mod (numel (args), 2) == 0 && all (cellfun (@is_name, args(1:2:end)))
    pairs = reshape (args, 2, []);
  else
    error ([caller ':badOption'], 'options must be one struct or name/value pairs with names as text');
  end
  names = fieldnames (options);
  given = {};
  for pair = pairs
    match = find (strcmpi (char (pair{1}), names));
    if isempty (match)
      error ([caller ':' unknown], 'unknown option ''%s''; the options are %s', char (pair{1}), ...
             strjoin (names', ', '));
    end
    options.(names{match}) = pair{2};
    given{end+1} = names{match}; %#ok<AGROW>
  end
end

function yes = is_name (value)
  % Text of one row, or (in MATLAB) one string.
  yes = (ischar (value) && isrow (value)) || (isstring (value) && isscalar (value));
end
