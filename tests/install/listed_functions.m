function names = listed_functions (root)
% LISTED_FUNCTIONS  The names of the functions gateway/functions.txt lists
%   under the project folder ROOT, one module each.
  names = {};
  for line = strsplit (fileread (fullfile (root, 'gateway', 'functions.txt')), "\n")
    fields = regexp (line{1}, '^([A-Za-z_]\w*) ', 'tokens', 'once');
    if ! isempty (fields)
      names{end+1} = fields{1};
    end
  end
  if isempty (names)
    error ('no function listed in %s', fullfile (root, 'gateway', 'functions.txt'));
  end
end
