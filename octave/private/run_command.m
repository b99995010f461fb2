function [status, output] = run_command (program, args)
% RUN_COMMAND  Runs PROGRAM with the cell array of arguments ARGS, each passed as
% one word whatever it holds, with no standard input; returns its exit
% status and what it printed (standard output and error together).
% The command line is fixed text plus words quoted by shell_quote, so that
% values never become shell syntax. Interrupted by Ctrl-C (the program was
% ended by SIGINT), it raises quorlex_nn_slurm:interrupted.
  words = cellfun (@shell_quote, [{program}, args(:)'], 'UniformOutput', false);
  command = [strjoin(words, ' ') ' </dev/null 2>&1'];
  if exist ('OCTAVE_VERSION', 'builtin')
    [status, output] = system (command);
  else
    % MATLAB runs the command with $MATLAB_SHELL or $SHELL: make it sh,
    % whose quoting shell_quote follows.
    previous = getenv ('MATLAB_SHELL');
    restore = onCleanup (@() setenv ('MATLAB_SHELL', previous));
    setenv ('MATLAB_SHELL', '/bin/sh');
    [status, output] = system (command);
  end
  % A program ended by SIGINT shows as 130 (128 + SIGINT, from a shell that
  % waited for it) or, where the shell ran it in its own place, as 127 with
  % nothing printed (Octave's status for a process ended by a signal; a
  % program that is not found prints why).
  if status == 130 || (status == 127 && isempty (output))
    error ('quorlex_nn_slurm:interrupted', '%s was interrupted', program);
  end
end
