% Installs the Octave package into a throwaway package prefix, loads it, asks
% for the help of every function and its news, runs `test` of each function
% (the modules and the functions on top of them) and `demo` of each module
% as a user would, and checks the results of every function bit for
% bit against the CMake-built modules. Arguments: the package tarball, a
% scratch folder (emptied first), the CMake-built modules of quorlex,
% quorlex_nn and quorlex_mp, the folder of the help files, the shared tables
% of quorlex and of quorlex_nn, and, where there is gnuplot, the start of the
% files to print the demos' figures into, PICTURE-NAME.png for the function
% NAME (without it the demos are not run).
[tarball, work, reference, reference_nn, reference_mp, help_dir, table_file, nn_table_file, ...
 picture] = [argv(); {''}](1:9){:};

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

% The functions on top of the modules come with the package, with their help.
front_ends = listed_front_ends (fileparts (help_dir));
for f = front_ends
  installed_file = which (f{1});
  if ! strncmp (installed_file, work, numel (work))
    error ('%s comes from %s, not from the installed package', f{1}, installed_file);
  end
  if ! strcmp (get_help_text (f{1}), get_help_text_from_file (fullfile (help_dir, [f{1} '.m'])))
    error ('help %s does not show the help of %s', f{1}, fullfile (help_dir, [f{1} '.m']));
  end
end

% pkg describe lists every module the package installs and the functions on
% top of them (from INDEX), and
% only what the package installs (the cluster functions are .m files), and
% news quorlex has an entry for the installed version (from NEWS).
desc = pkg ('describe', '-verbose', 'quorlex'){1};
listed = cellfun (@(p) p.functions, desc.provides, 'UniformOutput', false);
listed = sort ([listed{:}]);
[~, modules] = cellfun (@fileparts, {dir(fullfile (fileparts (installed), ['*.' mexext()])).name}, ...
                        'UniformOutput', false);
not_installed = listed(cellfun (@(f) ! strncmp (which (f), work, numel (work)), listed));
if ! isempty (setdiff ([modules, front_ends], listed)) || ! isempty (not_installed)
  error ('pkg describe lists %s; the package installs the modules %s and %s (not %s)', ...
         strjoin (listed, ' '), strjoin (modules, ' '), strjoin (front_ends, ' '), strjoin (not_installed, ' '));
end
news_text = evalc ('news quorlex');
if isempty (regexp (news_text, ['(^|\n)quorlex ' regexptranslate('escape', desc.version) '\n'], 'once'))
  error ('news quorlex has no entry for version %s:\n%s', desc.version, news_text);
end
printf ('pkg describe lists %s; news quorlex has version %s\n', strjoin (listed, ' '), desc.version);

% Octave's test reads the %! blocks of the help file beside each module,
% and of each function on top of them.
for f = [listed_functions(fileparts (help_dir)), front_ends]
  [passed, total] = test (f{1}, 'quiet', stdout);
  if total == 0 || passed < total
    error ('test %s: %d of %d passed', f{1}, passed, total);
  end
  printf ('test %s: %d of %d passed\n', f{1}, passed, total);
end

if ! isempty (picture)
  % demo reports a failing block on its output instead of raising an error.
  set (0, 'defaultfigurevisible', 'off');
  warning ('off', 'Octave:gnuplot-graphics');
  for f = listed_functions (fileparts (help_dir))
    clf ();
    out = evalc (['demo ' f{1}]);
    printf ('%s', out);
    if ! isempty (strfind (out, 'failed'))
      error ('demo %s failed', f{1});
    end
    lines = findobj (gcf (), 'type', 'line');
    if numel (findobj (gcf (), 'type', 'axes')) < 2 || numel (lines) < 5
      error ('demo %s drew %d lines', f{1}, numel (lines));
    end
    file = [picture '-' f{1} '.png'];
    print (gcf (), '-dpngcairo', file);
    assert_png (file, ['demo ' f{1}]);
    printf ('demo %s drew %d lines, printed to %s\n', f{1}, numel (lines), file);
  end
end

same_as_reference (reference, work, table_file);
same_nn_as_reference (reference_nn, work, nn_table_file);
same_mp_as_reference (reference_mp, work);
