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
  {'timeout', [1 2]}, {'stallTimeout', -1}, {'cancelTimeout', Inf}, {'sbatchArguments', '--exclusive'}, {'sbatchArguments', {1}}, ...
  {'partition', 3}, {'timeLimit', -5}, {'keep', 'yes'}, {'noSuchOption', 1}, {'blocks'}, ...
  {struct('blocks', 2, 'colour', 'red')}, {3, 4}, {'sides', true}
};
for k = 1:numel (bad_options)
  expect_error (@() quorlex_nn_submit (X, DB, 0, 0, 0, 0, bad_options{k}{:}), 'quorlex_nn_slurm:badOption');
end
% quorlex_nn_collect takes only the limits of its wait, checked alike.
job = struct ('id', '', 'name', '', 'token', '', 'directory', '', 'columns', 3, 'blocks', 0, 'firstRows', 1);
expect_error (@() quorlex_nn_collect (job, 'blocks', 2), 'quorlex_nn_slurm:badOption', 'timeout and stallTimeout');
expect_error (@() quorlex_nn_collect (job, 'stallTimeout', 0), 'quorlex_nn_slurm:badOption', 'stallTimeout');
% Options as a struct, names in any case: accepted as far as the first
% step that needs a cluster (here an existing job directory stops it).
mkdir ('exists');
expect_error (@() quorlex_nn_submit (X, DB, 0, 0, 0, 0, struct ('BLOCKS', 2, 'jobdirectory', ...
                                                               fullfile (pwd (), 'exists'))), ...
              'quorlex_nn_slurm:jobDirectory', 'exists already');
% Names the tasks could not be given, and too few inputs.
expect_error (@() quorlex_nn_submit (X, DB, 0, 0, 0, 0, 'blocks', 2, 'jobDirectory', ...
                                     fullfile (pwd (), 'a ~', 'job')), 'quorlex_nn_slurm:badPath', 'home folder');
expect_error (@() quorlex_nn_submit (X, DB, 0, 0, 0, 0, 'blocks', 2, 'hostProgram', ...
                                     sprintf ('octave\n-cli')), 'quorlex_nn_slurm:badPath', 'line break');
expect_error (@() quorlex_nn_slurm (X, DB, 0, 0, 0), 'quorlex_nn_slurm:usage');

% Bad inputs: the local function's own error, identifier and message, as
% a local call gives it.
% quorlex_mp_slurm's are checked on inputs cut to their first window when
% that keeps their kind.
T = rand (1, 40);
% the local function, the one over Slurm, its bad inputs
bad_inputs = {
  @quorlex_nn, @quorlex_nn_slurm, {
    {single(X), DB, 0, 0, 0, 0}, {X, int8(DB), 0, 0, 0, 0}, {X, DB(:, 1:2), 0, 0, 0, 0}, ...
    {X, DB, [1 2], 0, 0, 0}, {X, DB, 0, 'a', 0, 0}, {X, DB, 0, 0, [0 0], 0}, {X, DB, 0, 0, 0, {}}, ...
    {ones(2, 2, 2), DB, 0, 0, 0, 0}, {complex(X), DB, 0, 0, 0, 0}, {X, sparse(DB), 0, 0, 0, 0}, ...
    {X, DB, (1:4)', (2:6)', 0, 0}}
  @quorlex_mp, @quorlex_mp_slurm, {
    {single(T), 5, [], 0}, {complex(T), 5, [], 0}, {ones(4, 10), 5, [], 0}, {sparse(T), 5, [], 0}, ...
    {T, 0, [], 0}, {T, 2.5, [], 0}, {T, 41, [], 0}, {T, 'a', [], 0}, {T, 5, -1, 0}, {T, 5, 1.5, 0}, ...
    {T, 5, [], [0 0]}, {T, 5, [], 0, single(T)}, {T, 5, [], 0, T(1:4)}, {T, 5, [], 0, ones(4, 10)}, ...
    {T, 5, [], 0, [], 0}, {T, 5, [], 0, T, 2.5}, {T, 5, [], 0, [], [1 2]}}
};
for f = 1:rows (bad_inputs)
  [local, distributed, inputs] = bad_inputs{f, :};
  for k = 1:numel (inputs)
    expected = [];
    try
      local (inputs{k}{:});
    catch expected
    end
    if isempty (expected)
      error ('%s accepted bad inputs #%d', func2str (local), k);
    end
    message = expect_error (@() distributed (inputs{k}{:}, 'blocks', 2), expected.identifier);
    if ~strcmp (message, expected.message)
      error ('%s, bad inputs #%d: "%s", the local call: "%s"', func2str (distributed), k, message, expected.message);
    end
  end
end
expect_error (@() quorlex_mp_slurm (T, 5, []), 'quorlex_mp_slurm:usage');
expect_error (@() quorlex_mp_submit (T, 5, [], 0, 'blocks', 0), 'quorlex_nn_slurm:badOption');
expect_error (@() quorlex_mp_submit (T, 5, [], 0, [], 2, 'sides', 'yes'), 'quorlex_nn_slurm:badOption', 'sides');
% L and R of an AB-join: quorlex_mp's own error, at submission and at a
% collect; of a self-join submitted without them, an error before any wait.
try
  [P, L] = quorlex_mp (T, 5, [], 0, T);
catch expected
end
function sides_of (varargin)
  [P, L, R] = quorlex_mp_slurm (varargin{:});
end
for call = {@() sides_of (T, 5, [], 0, T, 'blocks', 2), @() sides_of (T, 5, [], 0, T, 3, struct ('blocks', 2)), ...
            @() quorlex_mp_submit (T, 5, [], 0, T, 'sides', true, 'blocks', 2)}
  if ~strcmp (expect_error (call{1}, 'quorlex_mp:joinHasNoSides'), expected.message)
    error ('L and R of an AB-join over Slurm: not quorlex_mp''s message');
  end
end
job = struct ('id', '17', 'name', '', 'token', '', 'directory', '', 'columns', 2, 'blocks', 1, 'firstRows', [1 2], ...
              'k', 1, 'sides', false, 'selfJoin', false);
function collect_sides (job)
  [P, L, R] = quorlex_mp_collect (job);
end
if ~strcmp (expect_error (@() collect_sides (job), 'quorlex_mp:joinHasNoSides'), expected.message)
  error ('L and R of an AB-join''s job: not quorlex_mp''s message');
end
job.selfJoin = true;
expect_error (@() collect_sides (job), 'quorlex_mp_slurm:noSides', 'job 17', '''sides'', true');
left = dir ();
left = setdiff ({left.name}, {'.', '..', 'exists'});
if ~isempty (left)
  error ('the rejected calls left %s', strjoin (left, ', '));
end
printf ('quoting, %d bad options, %d bad quorlex_nn and %d bad quorlex_mp inputs: rejected before anything ran\n', ...
        numel (bad_options), numel (bad_inputs{1, 3}), numel (bad_inputs{2, 3}));
