function truncated_copy (file, fields)
% TRUNCATED_COPY  FILE holding the first half of the bytes of FIELDS saved
% whole: what a writer that stopped half way would leave.
  save_struct (file, fields);
  whole = fileread (file);
  out = fopen (file, 'w');
  fwrite (out, whole(1:floor (end / 2)));
  fclose (out);
end
