function fresh_folder (folder)
% FRESH_FOLDER  Makes FOLDER, empty: whatever an earlier run left goes.
  confirm_recursive_rmdir (false);
  if exist (folder, 'dir')
    rmdir (folder, 's');
  end
  mkdir (folder);
end
