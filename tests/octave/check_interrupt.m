function check_interrupt(marker, times)
  % Run by interrupt_octave.sh, which sends SIGINT (Ctrl-C) to this Octave
  % a few seconds after MARKER appears: a call that would run for over a
  % minute (a raw search without early abandoning, some 10^12 terms) must
  % end with quorlex:interrupted, which the try catches; the moment it ends
  % goes into the file TIMES for the driver to compare with the signal's.
  % Then Octave carries on as usual and quorlex answers the next call.
  X = rand(100000, 64);
  DB = rand(160000, 64);
  fclose(fopen(marker, 'w'));
  try
    quorlex(X, DB, -1, 1, 1);
    error('the call ran to its end');
  catch err
    ended = time();
    assert(strcmp(err.identifier, 'quorlex:interrupted'), 'identifier %s: %s', ...
           err.identifier, err.message);
    assert(strcmp(err.message, 'quorlex: the search was interrupted'), 'message %s', err.message);
  end
  f = fopen(times, 'w');
  fprintf(f, '%.6f\n', ended);
  fclose(f);
  printf('interrupted: %s\n', err.message);
  % No interrupt is left pending: Octave's own work and quorlex go on.
  clear X DB;
  pause(0.2);
  total = 0;
  for k = 1:200000
    total = total + k;
  end
  assert(total == 20000100000);
  got = quorlex([0 0 0], [1 1 1; 2 0 0; 0 0 0.5], -1, 0, 1);
  assert(all(typecast(got, 'uint64') == typecast([0; 2; 0.5; 7], 'uint64')), ...
         'after the interrupt: %s', mat2str(got, 17));
  printf('carried on after the interrupt\n');
end
