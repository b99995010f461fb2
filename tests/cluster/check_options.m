% Without a cluster: the quoting of command arguments, the options' checks,
% and quorlex_nn's own checks of the inputs, all before anything is
% submitted or written.
% Arguments: the package prefix, a scratch folder.
[prefix, scratch] = argv (){:};
cluster_session (prefix);
fresh_folder (scratch);
cd (scratch);

% The quoting, through the private helpers: each word reaches the program
% as it is, and nothing in it runs.
functions = fileparts (which ('quorlex_nn_slurm'));
words = {'', 'two words', 'it''s', '"double"', '$(touch made-by-dollar)', '`touch made-by-backquote`', ...
         'a;touch made-by-semicolon', sprintf('line\nbreak'), 'back\slash', '*', '~', '-n', '%s', ...
         ' lead and trail ', sprintf('tab\there'), '|&<>(){}!#'};
here = pwd ();
cd (fullfile (functions, 'private'));
[status, output] = run_command ('printf', [{'[%s]\n'}, words]);
quoted = shell_quote ('it''s');
try
  shell_quote (['a' char(0) 'b']);
  nul = 'accepted';
catch err
  nul = err.identifier;
end
cd (here);
if status ~= 0 || ~strcmp (output, sprintf ('[%s]\n', words{:}))
  error ('run_command changed its arguments: status %d, output:\n%s', status, output);
end
if ~strcmp (quoted, '''it''\''''s''')
  error ('shell_quote (it''s) gives %s', quoted);
end
if ~strcmp (nul, 'quorlex_nn_slurm:badArgument')
  error ('shell_quote with a NUL: %s', nul);
end
made = dir ('made-by-*');
if ~isempty (made)
  error ('a quoted word ran as a command: %s', made(1).name);
end

X = rand (5, 3);
DB = rand (8, 3);
% Bad options: each an error before anything is written or submitted.
bad_options = {
  {'blocks', 0}, {'blocks', 2.5}, {'blocks', 'many'}, {'cpusPerTask', -1}, {'timeout', 0}, ...
  {'timeout', [1 2]}, {'sbatchArguments', '--exclusive'}, {'sbatchArguments', {1}}, ...
  {'partition', 3}, {'timeLimit', -5}, {'keep', 'yes'}, {'noSuchOption', 1}, {'blocks'}, ...
  {struct('blocks', 2, 'colour', 'red')}, {3, 4}
};
for k = 1:numel (bad_options)
  try
    quorlex_nn_submit (X, DB, 0, 0, 0, 0, bad_options{k}{:});
    error ('accepted bad options #%d', k);
  catch err
    if ~strcmp (err.identifier, 'quorlex_nn_slurm:badOption')
      error ('bad options #%d: %s (%s)', k, err.message, err.identifier);
    end
  end
end
% Options as a struct, names in any case: accepted as far as the first
% step that needs a cluster (here an existing job directory stops it).
mkdir ('exists');
try
  quorlex_nn_submit (X, DB, 0, 0, 0, 0, struct ('BLOCKS', 2, 'jobdirectory', fullfile (pwd (), 'exists')));
  error ('an existing job directory was reused');
catch err
  if ~strcmp (err.identifier, 'quorlex_nn_slurm:jobDirectory')
    error ('existing job directory: %s (%s)', err.message, err.identifier);
  end
end
try
  quorlex_nn_submit (X, DB, 0, 0, 0, 0, 'blocks', 2, 'jobDirectory', fullfile (pwd (), 'a ~', 'job'));
  error ('a job directory that Octave would rename was accepted');
catch err
  if ~strcmp (err.identifier, 'quorlex_nn_slurm:badPath')
    error ('job directory with " ~": %s (%s)', err.message, err.identifier);
  end
end
try
  quorlex_nn_submit (X, DB, 0, 0, 0, 0, 'blocks', 2, 'hostProgram', sprintf ('octave\n-cli'));
  error ('a host program with a line break was accepted');
catch err
  if ~strcmp (err.identifier, 'quorlex_nn_slurm:badPath')
    error ('host program with a line break: %s (%s)', err.message, err.identifier);
  end
end
try
  quorlex_nn_slurm (X, DB, 0, 0, 0);
  error ('five inputs were accepted');
catch err
  if ~strcmp (err.identifier, 'quorlex_nn_slurm:usage')
    error ('five inputs: %s (%s)', err.message, err.identifier);
  end
end

% Bad inputs: quorlex_nn's own error, identifier and message, as a local
% call gives it.
bad_inputs = {
  {single(X), DB, 0, 0, 0, 0}, {X, int8(DB), 0, 0, 0, 0}, {X, DB(:, 1:2), 0, 0, 0, 0}, ...
  {X, DB, [1 2], 0, 0, 0}, {X, DB, 0, 'a', 0, 0}, {X, DB, 0, 0, [0 0], 0}, {X, DB, 0, 0, 0, {}}, ...
  {ones(2, 2, 2), DB, 0, 0, 0, 0}, {complex(X), DB, 0, 0, 0, 0}, {X, sparse(DB), 0, 0, 0, 0}, ...
  {X, DB, (1:4)', (2:6)', 0, 0}
};
for k = 1:numel (bad_inputs)
  try
    quorlex_nn (bad_inputs{k}{:});
    error ('the local call accepted bad inputs #%d', k);
  catch expected
  end
  try
    quorlex_nn_slurm (bad_inputs{k}{:}, 'blocks', 2);
    error ('quorlex_nn_slurm accepted bad inputs #%d', k);
  catch err
    if ~(strcmp (err.identifier, expected.identifier) && strcmp (err.message, expected.message))
      error ('bad inputs #%d: "%s" (%s), the local call: "%s" (%s)', k, err.message, ...
             err.identifier, expected.message, expected.identifier);
    end
  end
end
left = dir ();
left = setdiff ({left.name}, {'.', '..', 'exists'});
if ~isempty (left)
  error ('the rejected calls left %s', strjoin (left, ', '));
end
printf ('quoting, %d bad options and %d bad inputs: rejected before anything ran\n', ...
        numel (bad_options), numel (bad_inputs));
