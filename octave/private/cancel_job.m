function cancel_job (job)
% CANCEL_JOB  Cancels every task of JOB that is still queued or running and
% waits (10 s at most) until the queue no longer shows any. Never fails: it
% runs on the way out of errors and interrupts.
  if isempty (job.id)
    return;
  end
  try
    run_command ('scancel', {job.id});
    for attempt = 1:50
      [status, output] = run_command ('squeue', {'-h', '-j', job.id, '-o', '%i'});
      if status ~= 0 || isempty (strtrim (output))
        break;
      end
      pause (0.2);
    end
  catch
  end
end
