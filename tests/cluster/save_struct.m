function save_struct (file, fields)
% SAVE_STRUCT  The fields of FIELDS as variables of FILE, Octave's binary format.
  save ('-binary', file, '-struct', 'fields');
end
