function write_once (file, fields)
% WRITE_ONCE  Saves the struct FIELDS into FILE (see save_exact) under a
% name of this process's own, then renames it into place: FILE is either
% absent or whole, and a second copy of the same task only replaces it with
% the same content. The temporary name starts with a dot, which the client
% never reads.
  [folder, name, extension] = fileparts (file);
  if exist ('OCTAVE_VERSION', 'builtin')
    pid = getpid ();
  else
    pid = feature ('getpid');
  end
  temporary = fullfile (folder, sprintf ('.%s%s.%s-%s-%s-%d.tmp', name, extension, ...
                                         getenv ('SLURM_JOB_ID'), getenv ('SLURM_RESTART_COUNT'), ...
                                         getenv ('SLURMD_NODENAME'), pid));
  save_exact (temporary, fields);
  if exist ('OCTAVE_VERSION', 'builtin')
    [failed, message] = rename (temporary, file);
    moved = failed == 0;
  else
    [moved, message] = movefile (temporary, file, 'f');
  end
  if ~moved
    error ('quorlex_nn_slurm:write', 'cannot rename %s to %s: %s', temporary, file, message);
  end
end
