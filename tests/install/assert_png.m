function assert_png (file, what)
% ASSERT_PNG  Errors unless FILE exists and starts with the PNG signature;
%   WHAT names the picture in the message.
  fid = fopen (file, 'r');
  if fid < 0
    error ('%s: no picture at %s', what, file);
  end
  magic = fread (fid, 8, 'uint8')';
  fclose (fid);
  if ! isequal (magic, [137 80 78 71 13 10 26 10])
    error ('%s: %s is not a PNG', what, file);
  end
end
