function remove_directory (directory)
% REMOVE_DIRECTORY  Removes DIRECTORY and what it holds, if it exists;
% never asks.
  if exist (directory, 'dir')
    if exist ('OCTAVE_VERSION', 'builtin')
      previous = confirm_recursive_rmdir (false);
      restore = onCleanup (@() confirm_recursive_rmdir (previous));
    end
    rmdir (directory, 's');
  end
end
