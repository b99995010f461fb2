function running = running_blocks (job, node, seconds, count)
% RUNNING_BLOCKS  Waits (SECONDS at most) until the queue shows COUNT tasks
% of JOB (or more) running on NODE ('' for any node) and returns their blocks.
  started = tic ();
  while true
    [~, output] = system (sprintf ('squeue -h -r -j %s -t R -o "%%K %%N"', job.id));
    lines = regexp (strtrim (output), '(\d+) (\S+)', 'tokens');
    running = [];
    for k = 1:numel (lines)
      if isempty (node) || strcmp (lines{k}{2}, node)
        running(end + 1) = str2double (lines{k}{1});
      end
    end
    if numel (running) >= count
      return;
    end
    if toc (started) > seconds
      error ('%d tasks of job %s did not run on %s within %g s', count, job.id, node, seconds);
    end
    pause (0.1);
  end
end
