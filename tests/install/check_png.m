function check_png (picture)
  % Errors unless the file PICTURE exists and starts with the PNG signature.
  fid = fopen (picture, 'r');
  if fid < 0
    error ('no picture at %s', picture);
  end
  magic = fread (fid, 8, 'uint8')';
  fclose (fid);
  if ! isequal (magic, [137 80 78 71 13 10 26 10])
    error ('%s is no PNG: it starts with %s', picture, mat2str (magic));
  end
end
