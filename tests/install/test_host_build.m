% Runs build_quorlex in Octave into a fresh folder whose name holds a blank
% and a quote, then checks that the module there shows its help and gives
% the CMake-built module's bits. Arguments: the project root, a scratch
% folder (emptied first), the CMake-built module, the table of cases.
[root, work, reference, cases_file] = argv (){:};

fresh_folder (work);
outdir = fullfile (work, 'host''s build');
cd (work);
addpath (root);
contracting_cxxflags ();
build_quorlex (outdir);
entries = dir (work);
if ! isequal (setdiff ({entries.name}, {'.', '..'}), {'host''s build'})
  error ('build_quorlex left files in the current folder');
end
addpath (outdir);
if ! strcmp (which ('quorlex'), fullfile (outdir, ['quorlex.' mexext()]))
  error ('quorlex comes from %s, not from the folder build_quorlex wrote', which ('quorlex'));
end
if ! strcmp (get_help_text ('quorlex'), get_help_text_from_file (fullfile (root, 'octave', 'quorlex.m')))
  error ('help quorlex does not show the help of octave/quorlex.m');
end

same_as_reference (reference, work, cases_file);
