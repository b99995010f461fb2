function save_exact (file, fields)
% SAVE_EXACT  Saves the fields of the struct FIELDS as variables in FILE, in a
% format that keeps every bit of every double (Octave's binary format;
% MATLAB's v7.3, which is HDF5).
  if exist ('OCTAVE_VERSION', 'builtin')
    save ('-binary', file, '-struct', 'fields');
  else
    save (file, '-v7.3', '-struct', 'fields');
  end
end
