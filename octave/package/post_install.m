function post_install (desc)
  % Octave reads the help of a MEX function from the .m file beside it, but
  % pkg puts the modules into a folder of their own: move each module's help
  % file there.
  modules = dir (fullfile (desc.archprefix, '*', '*.mex'));
  if isempty (modules)
    error ('quorlex: post_install: no module found under %s', desc.archprefix);
  end
  for module = modules'
    [~, name] = fileparts (module.name);
    [moved, message] = movefile (fullfile (desc.dir, [name '.m']), module.folder);
    if ~moved
      error ('quorlex: post_install: cannot move the help file of %s: %s', name, message);
    end
  end
end
