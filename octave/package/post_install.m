function post_install (desc)
  % Octave reads the help of a MEX function from the .m file beside it, but
  % pkg puts quorlex.mex into a folder of its own: move the help file there.
  module = dir (fullfile (desc.archprefix, '*', 'quorlex.mex'));
  if numel (module) ~= 1
    error ('quorlex: post_install: quorlex.mex not found under %s', desc.archprefix);
  end
  [moved, message] = movefile (fullfile (desc.dir, 'quorlex.m'), module.folder);
  if ~moved
    error ('quorlex: post_install: cannot move the help file: %s', message);
  end
end
