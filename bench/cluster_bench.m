% The cluster benchmark's runs (bench/cluster.sh): one local quorlex_nn
% call, then quorlex_nn_slurm on 1, 2 and 3 nodes, each a task of 5 CPUs,
% the same leave-one-out, medians of the repeats, with early abandoning on
% and then off; then one local quorlex_mp call on every core and
% quorlex_mp_slurm on the 3 nodes, once.
% Arguments: the package prefix, a scratch folder on the nodes' file
% system, the row count, the repeats, the matrix profile's series length.
[prefix, jobs, rows, repeats, values] = argv (){:};
rows = str2double (rows);
repeats = str2double (repeats);
values = str2double (values);
cluster_session (prefix);
fresh_folder (jobs);

% The slowest task of JOB, which sets the wall time: its reading and its
% search.
function [read, search] = slowest_task (job)
  [read, search] = deal (0);
  for b = 0:job.blocks - 1
    saved = load (fullfile (job.directory, sprintf ('result-%d.bin', b)));
    if saved.readSeconds + saved.searchSeconds > read + search
      [read, search] = deal (saved.readSeconds, saved.searchSeconds);
    end
  end
end

% The leave-one-out over the rows of D, early abandoning on (EARLYABANDON 0)
% or off (the product filter, in the tasks as in a local call on as many
% threads): one local call on CPUS threads and on all cores, then the job
% on 1, 2 and 3 nodes, a task of CPUS each; medians of REPEATS.
function neighbours_table (D, earlyAbandon, cpus, repeats, jobs)
  i = (0:rows (D) - 1)';
  local = struct ('name', {}, 'seconds', {});
  for threads = [cpus, nproc('all')]
    setenv ('OMP_NUM_THREADS', sprintf ('%d', threads));
    seconds = zeros (1, repeats);
    for r = 1:repeats
      started = tic ();
      expected = quorlex_nn (D, D, i, i + 1, earlyAbandon, 0);
      seconds(r) = toc (started);
    end
    local(end + 1) = struct ('name', sprintf ('local quorlex_nn, %d threads', threads), ...
                             'seconds', median (seconds));
  end
  unsetenv ('OMP_NUM_THREADS');
  baseline = local(1).seconds;

  printf ('leave-one-out over %d random walks of %d, early abandoning %s, raw values; medians of %d runs\n', ...
          rows (D), columns (D), {'on', 'off (the product filter)'}{(earlyAbandon ~= 0) + 1}, repeats);
  printf ('\n');
  printf ('%-34s %8s %9s %9s %9s %9s %9s  %s\n', 'run', 'wall s', 'vs local', 'submit s', 'read s', ...
          'search s', 'rest s', 'same bits');
  for k = 1:numel (local)
    printf ('%-34s %8.2f %8.2fx\n', local(k).name, local(k).seconds, local(k).seconds / baseline);
  end

  partitions = {'one', 'two', 'main'};
  for nodes = 1:3
    wall = zeros (1, repeats);
    submit = wall;
    read = wall;
    search = wall;
    same = true;
    for r = 1:repeats
      directory = fullfile (jobs, sprintf ('ea-%d-nodes-%d-run-%d', earlyAbandon, nodes, r));
      started = tic ();
      job = quorlex_nn_submit (D, D, i, i + 1, earlyAbandon, 0, 'blocks', nodes, 'cpusPerTask', cpus, ...
                               'partition', partitions{nodes}, 'jobDirectory', directory, ...
                               'keep', true, 'timeout', 3600);
      submit(r) = toc (started);
      R = quorlex_nn_collect (job);
      wall(r) = toc (started);
      same = same && isequal (typecast (R(:), 'uint64'), typecast (expected(:), 'uint64'));
      [read(r), search(r)] = slowest_task (job);
      confirm_recursive_rmdir (false);
      rmdir (directory, 's');
    end
    rest = wall - submit - read - search;
    printf ('%-34s %8.2f %8.2fx %9.2f %9.2f %9.2f %9.2f  %s\n', ...
            sprintf ('Slurm, %d node%s x %d CPUs, %d task%s', nodes, repmat ('s', 1, nodes > 1), cpus, ...
                     nodes, repmat ('s', 1, nodes > 1)), ...
            median (wall), median (wall) / baseline, median (submit), median (read), median (search), ...
            median (rest), {'NO', 'yes'}{same + 1});
  end
  printf ('\n');
end

randn ('state', 12);
D = cumsum (randn (rows, 300), 2);
cpus = 5;
neighbours_table (D, 0, cpus, repeats, jobs);
neighbours_table (D, 1, cpus, repeats, jobs);
printf ('vs local: wall time over the local call on %d threads. submit: writing the inputs and sbatch;\n', cpus);
printf ('read, search: the slowest task''s loading of its inputs and its quorlex_nn call; rest: scheduling,\n');
printf ('starting octave-cli on the node, writing and polling for the results, merging.\n');

% The matrix profile of a random walk: one local call on every core, then
% the three nodes, a band a node (each band against the whole series, so
% the tasks compute every pair twice, once from each side).
m = 256;
randn ('state', 13);
T = cumsum (randn (values, 1));
started = tic ();
expected = quorlex_mp (T, m, [], 0);
localSeconds = toc (started);
directory = fullfile (jobs, 'profile');
started = tic ();
job = quorlex_mp_submit (T, m, [], 0, 'blocks', 3, 'cpusPerTask', cpus, 'partition', 'main', ...
                         'jobDirectory', directory, 'keep', true, 'timeout', 7200);
submitSeconds = toc (started);
P = quorlex_mp_collect (job);
wallSeconds = toc (started);
[readSeconds, searchSeconds] = slowest_task (job);
same = isequal (typecast (P(:), 'uint64'), typecast (expected(:), 'uint64'));
printf ('\nmatrix profile of a random walk of %d values, windows of %d, default zone, normalized; one run each\n\n', ...
        values, m);
printf ('%-34s %8s %9s %9s %9s %9s %9s  %s\n', 'run', 'wall s', 'vs local', 'submit s', 'read s', ...
        'search s', 'rest s', 'same bits');
printf ('%-34s %8.2f %8.2fx\n', sprintf ('local quorlex_mp, %d threads', nproc ('all')), localSeconds, 1);
printf ('%-34s %8.2f %8.2fx %9.2f %9.2f %9.2f %9.2f  %s\n', ...
        sprintf ('Slurm, 3 nodes x %d CPUs, 3 bands', cpus), wallSeconds, wallSeconds / localSeconds, ...
        submitSeconds, readSeconds, searchSeconds, wallSeconds - submitSeconds - readSeconds - searchSeconds, ...
        {'NO', 'yes'}{same + 1});
printf ('\nvs local: wall time over the local call on every core of this machine, which the nodes share.\n');
confirm_recursive_rmdir (false);
rmdir (directory, 's');
