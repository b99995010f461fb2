function [names, files] = listed_front_ends (root)
% LISTED_FRONT_ENDS  The functions that octave/front_ends.txt lists under the
%   project folder ROOT (NAMES, those outside private/) and every path it
%   lists (FILES, under octave/), the helpers included.
  files = regexp (fileread (fullfile (root, 'octave', 'front_ends.txt')), '^[^#\n][^\n]*', 'match', ...
                  'lineanchors');
  public = files(cellfun (@isempty, strfind (files, '/')));
  names = regexprep (public, '\.m$', '');
  if isempty (names)
    error ('no function listed in %s', fullfile (root, 'octave', 'front_ends.txt'));
  end
end
