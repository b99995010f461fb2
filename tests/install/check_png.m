function check_png (picture)
% CHECK_PNG  Errors unless the file PICTURE exists and starts as a PNG does.
  fid = fopen (picture, 'r');
  if fid < 0
    error ('no picture at %s', picture);
  end
  magic = fread (fid, 8, 'uint8')';
  fclose (fid);
  if ! isequal (magic, [137 80 78 71 13 10 26 10])
    error ('%s is not a PNG file: it starts %s', picture, mat2str (magic));
  end
end
