% Runs build_quorlex in Octave into a fresh folder whose name holds a blank
% and a quote, then checks that it compiled what CMake builds the modules
% from, each source once with its own options (both read core/sources.txt
% and gateway/functions.txt, each with its own reader), that each module
% there shows its help and gives the CMake-built module's bits, and that the
% functions on top of them (octave/front_ends.txt) are there and pass their
% own test blocks on those modules. Arguments:
% the project root, a scratch folder (emptied first), the CMake-built modules
% of quorlex, quorlex_nn and quorlex_mp, CMake's list of the modules' sources,
% the shared tables of quorlex and of quorlex_nn.
[root, work, reference, reference_nn, reference_mp, sources_file, table_file, nn_table_file] = argv (){:};

fresh_folder (work);
outdir = fullfile (work, 'host''s build');
cd (work);
addpath (root);
contracting_cxxflags ();
log = evalc ('build_quorlex (outdir);');
printf ('%s', log);
compiled = regexp (log, '(?<=^compiling )[^\n]*', 'match', 'lineanchors');
listed = strsplit (strtrim (fileread (sources_file)), "\n");
if ! isequal (sort (compiled), sort (listed))
  error ('build_quorlex compiled\n  %s\nbut CMake builds the module from\n  %s', ...
         strjoin (compiled, '\n  '), strjoin (listed, '\n  '));
end
function names = files_in (folder)
  entries = dir (folder);
  names = setdiff ({entries.name}, {'.', '..'});
end
if ! isequal (files_in (work), {'host''s build'})
  error ('build_quorlex left files in the current folder');
end
functions = listed_functions (root);
[front_ends, front_end_files] = listed_front_ends (root);
private_files = regexprep (front_end_files(strncmp (front_end_files, 'private/', 8)), '^private/', '');
expected = sort ([strcat(functions, ['.' mexext()]), strcat(functions, '.m'), strcat(front_ends, '.m'), ...
                  {'private'}]);
if ! isequal (files_in (outdir), expected) || ! isequal (files_in (fullfile (outdir, 'private')), sort (private_files))
  error ('build_quorlex left in %s: %s; in private/: %s', outdir, strjoin (files_in (outdir), ' '), ...
         strjoin (files_in (fullfile (outdir, 'private')), ' '));
end
addpath (outdir);
for f = functions
  if ! strcmp (which (f{1}), fullfile (outdir, [f{1} '.' mexext()]))
    error ('%s comes from %s, not from the folder build_quorlex wrote', f{1}, which (f{1}));
  end
  if ! strcmp (get_help_text (f{1}), get_help_text_from_file (fullfile (root, 'octave', [f{1} '.m'])))
    error ('help %s does not show the help of octave/%s.m', f{1}, f{1});
  end
end

for f = front_ends
  if ! strcmp (which (f{1}), fullfile (outdir, [f{1} '.m']))
    error ('%s comes from %s, not from the folder build_quorlex wrote', f{1}, which (f{1}));
  end
  if ! test (f{1}, 'quiet', stdout)
    error ('test %s failed beside the modules build_quorlex wrote', f{1});
  end
end

same_as_reference (reference, work, table_file);
same_nn_as_reference (reference_nn, work, nn_table_file);
same_mp_as_reference (reference_mp, work);
