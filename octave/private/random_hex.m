function text = random_hex (count)
% RANDOM_HEX  COUNT bytes from the system's random source as 2*COUNT hex
% digits. Never the caller's generator: rand, randn and randi are left as
% they were, so that two sessions seeded alike still draw different names.
  file = fopen ('/dev/urandom', 'r');
  if file < 0
    error ('quorlex_nn_slurm:random', 'cannot read /dev/urandom for a name of the job''s own');
  end
  bytes = fread (file, count, 'uint8=>uint8');
  fclose (file);
  if numel (bytes) ~= count
    error ('quorlex_nn_slurm:random', 'read %d of %d bytes from /dev/urandom', numel (bytes), count);
  end
  text = sprintf ('%02x', bytes);
end
