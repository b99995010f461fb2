% Installs the Octave package into a throwaway package prefix, loads it, asks
% for its help and checks its results bit for bit against the CMake-built
% module. Arguments: the package tarball, a scratch folder (emptied first),
% the CMake-built module, the help file, the table of cases.
[tarball, work, reference, help_file, cases_file] = argv (){:};

% Every package list and prefix points into WORK, so neither the user's nor
% the machine's packages are read or touched.
fresh_folder (work);
pkg ('prefix', fullfile (work, 'packages'), fullfile (work, 'packages-arch'));
pkg ('local_list', fullfile (work, 'local_list'));
pkg ('global_list', fullfile (work, 'global_list'));
contracting_cxxflags ();
pkg ('install', '-local', tarball);
pkg ('load', 'quorlex');

installed = which ('quorlex');
if ! strncmp (installed, fullfile (work, 'packages-arch'), numel (fullfile (work, 'packages-arch')))
  error ('quorlex comes from %s, not from the installed package', installed);
end
if ! strcmp (get_help_text ('quorlex'), get_help_text_from_file (help_file))
  error ('help quorlex does not show the help of %s', help_file);
end
help quorlex

same_as_reference (reference, work, cases_file);
