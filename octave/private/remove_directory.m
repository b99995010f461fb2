function failure = remove_directory (directory)
% REMOVE_DIRECTORY  Removes DIRECTORY and what it holds, if it exists;
% never asks and never fails: returns '' or why it could not.
  failure = '';
  if ~exist (directory, 'dir')
    return;
  end
  if exist ('OCTAVE_VERSION', 'builtin')
    previous = confirm_recursive_rmdir (false);
    restore = onCleanup (@() confirm_recursive_rmdir (previous));
  end
  [removed, message] = rmdir (directory, 's');
  if ~removed
    failure = sprintf ('cannot remove %s: %s', directory, message);
  end
end
