% Installs the Octave package into a throwaway package prefix, loads it, asks
% for the help of every function and checks their results bit for bit
% against the CMake-built modules. Arguments: the package tarball, a scratch
% folder (emptied first), the CMake-built modules of quorlex, quorlex_nn and
% quorlex_mp,
% the folder of the help files, the tables of cases of quorlex and of
% quorlex_nn.
[tarball, work, reference, reference_nn, reference_mp, help_dir, cases_file, nn_cases_file] = argv (){:};

% Every package list and prefix points into WORK, so neither the user's nor
% the machine's packages are read or touched.
fresh_folder (work);
pkg ('prefix', fullfile (work, 'packages'), fullfile (work, 'packages-arch'));
pkg ('local_list', fullfile (work, 'local_list'));
pkg ('global_list', fullfile (work, 'global_list'));
contracting_cxxflags ();
pkg ('install', '-local', tarball);
pkg ('load', 'quorlex');

for f = listed_functions (fileparts (help_dir))
  installed = which (f{1});
  if ! strncmp (installed, fullfile (work, 'packages-arch'), numel (fullfile (work, 'packages-arch')))
    error ('%s comes from %s, not from the installed package', f{1}, installed);
  end
  help_file = fullfile (help_dir, [f{1} '.m']);
  if ! strcmp (get_help_text (f{1}), get_help_text_from_file (help_file))
    error ('help %s does not show the help of %s', f{1}, help_file);
  end
  help (f{1});
end

same_as_reference (reference, work, cases_file);
same_nn_as_reference (reference_nn, work, nn_cases_file);
same_mp_as_reference (reference_mp, work);
