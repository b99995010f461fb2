function check_interrupt(marker, times, name)
  % Run by interrupt_octave.sh, which sends SIGINT (Ctrl-C) to this Octave
  % a few seconds after MARKER appears: a call of the module NAME (quorlex
  % unless given) that would run for over a minute must end with
  % NAME:interrupted, which the try catches; the moment it ends goes into
  % the file TIMES for the driver to compare with the signal's. Then Octave
  % carries on as usual and the module answers the next call.
  if nargin < 3
    name = 'quorlex';
  end
  if strcmp(name, 'quorlex')
    % A raw search without early abandoning, some 10^12 terms.
    X = rand(100000, 64);
    DB = rand(160000, 64);
    long_call = @() quorlex(X, DB, -1, 1, 1);
    next_call = @() quorlex([0 0 0], [1 1 1; 2 0 0; 0 0 0.5], -1, 0, 1);
    next_result = [0; 2; 0.5; 7];
    outputs = 1;
  else
    % The profile of 2^21 values, some 2 10^12 pairs, with two places and
    % the left and right profiles.
    X = rand(2^21, 1);
    DB = [];
    long_call = @() quorlex_mp(X, 50, [], 0, [], 2);
    outputs = 3;
    next_call = @() quorlex_mp([1 2 3 1 2 3 9], 3, 0, 1);
    next_result = [3 0; 0 sqrt(6); 0 sqrt(6); 0 0; 0 sqrt(38)];
  end
  fclose(fopen(marker, 'w'));
  try
    results = cell(1, outputs);
    [results{:}] = long_call();
    error('the call ran to its end');
  catch err
    ended = time();
    assert(strcmp(err.identifier, [name ':interrupted']), 'identifier %s: %s', ...
           err.identifier, err.message);
    assert(strcmp(err.message, [name ': the search was interrupted']), 'message %s', err.message);
  end
  f = fopen(times, 'w');
  fprintf(f, '%.6f\n', ended);
  fclose(f);
  printf('interrupted: %s\n', err.message);
  % No interrupt is left pending: Octave's own work and the module go on.
  clear X DB long_call results;
  pause(0.2);
  total = 0;
  for k = 1:200000
    total = total + k;
  end
  assert(total == 20000100000);
  assert_same_bits(next_call(), next_result, 'after the interrupt');
  printf('carried on after the interrupt\n');
end
