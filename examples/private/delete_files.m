function delete_files (files)
  for k = 1:numel (files)
    if exist (files{k}, 'file')
      delete (files{k});
    end
  end
end
