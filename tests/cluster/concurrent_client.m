% One of several clients that check_concurrent.sh starts at once in one
% folder, each seeded alike as a script seeded for repeatable runs is. It
% makes the file ready-N, waits for the file "go", searches its own
% inputs, and prints one line: "own answer" (the same bits as its local
% call, the caller's generators left as they were), or "refused" when its
% job directory, the same name for several clients, was made by another.
% Arguments: the package prefix, the shared folder, the client's number,
% "default" (the default job directory) or a job directory name.
[prefix, folder, number, directory] = argv (){:};
cluster_session (prefix);
number = str2double (number);
[X, DB] = cluster_inputs (20 + number, 4, 100 + number);
i = (0:rows (X) - 1)';
expected = quorlex_nn (X, DB, i, i + 1, 0, 0);
options = {'blocks', 2, 'timeout', 120};
if ~strcmp (directory, 'default')
  options = [options, {'jobDirectory', fullfile(folder, directory)}];
end
cd (folder);
% Odd clients seed the old generators, even ones the new: pairs alike.
kinds = {'state', 'seed'};
kind = kinds{mod(number, 2) + 1};
rand (kind, 7);
randn (kind, 7);
draw = @() [rand(1, 3), randn(1, 3), randi(1e6, 1, 3)];
fclose (fopen (sprintf ('ready-%d', number), 'w'));
while ~exist ('go', 'file')
  pause (0.01);
end
try
  R = quorlex_nn_slurm (X, DB, i, i + 1, 0, 0, options{:});
catch err
  if ~strcmp (directory, 'default') && strcmp (err.identifier, 'quorlex_nn_slurm:jobDirectory') ...
     && ~isempty (strfind (err.message, 'exists already'))
    printf ('client %d: refused\n', number);
    exit (0);
  end
  rethrow (err);
end
after = draw ();
rand (kind, 7);
randn (kind, 7);
untouched = isequal (typecast (after, 'uint64'), typecast (draw (), 'uint64'));
assert_same_bits (R, expected, sprintf ('client %d', number));
if ~untouched
  error ('client %d: its own answer, but the call changed the caller''s generators', number);
end
printf ('client %d: own answer\n', number);
