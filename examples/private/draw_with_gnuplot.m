function drawn = draw_with_gnuplot (curves, write_commands, who)
  % Draws with gnuplot: CURVES, one curve a column (NaN where a curve has no
  % point), go into a data file, and WRITE_COMMANDS (FID, DATA) writes the
  % gnuplot script that plots them, DATA being that file's name as a gnuplot
  % string. Both files are deleted again on every path. Returns false, having
  % said so, when there is no gnuplot; a failing gnuplot is an error of WHO.
  drawn = false;
  [status, ~] = system ('gnuplot --version');
  if status ~= 0
    fprintf ('\ngnuplot not found: no picture written.\n');
    return;
  end
  data = [tempname() '.dat'];
  script = [tempname() '.gp'];
  cleanup = onCleanup (@() delete_files ({data, script}));
  fid = fopen (data, 'w');
  fprintf (fid, [repmat('%.17g ', 1, columns (curves) - 1) '%.17g\n'], curves');
  fclose (fid);
  fid = fopen (script, 'w');
  write_commands (fid, gnuplot_string (data));
  fclose (fid);
  [status, out] = system (['gnuplot ' shell_word(script)]);
  if status ~= 0
    error ('%s: gnuplot failed: %s', who, out);
  end
  drawn = true;
end
