function failure = cancel_job (job, seconds)
% CANCEL_JOB  Cancels every task of JOB still queued or running, found by
% the job's name (which holds its token, so a job id that Slurm has given
% to another job is never cancelled), and waits until the queue shows none,
% SECONDS at most. Returns '' once that is confirmed, otherwise what is
% known, for an error message. Then the job's token file is removed, so a
% task that starts later writes nothing. Never fails: it runs on the way
% out of errors and interrupts, and its cancelling runs in a process of its
% own that a second Ctrl-C does not stop.
  script = fullfile (fileparts (mfilename ('fullpath')), 'cancel_job.sh');
  try
    [status, output] = run_command ('setsid', {'-w', 'sh', script, job.name, sprintf('%d', ceil (seconds))});
    if status == 0
      failure = '';
    else
      failure = sprintf ('cancel sent, not confirmed within %d s (squeue: %s): job %s may still run; its directory is kept at %s', ...
                         ceil (seconds), strtrim (output), job_label (job), job.directory);
    end
  catch err
    failure = sprintf ('cancel not confirmed (%s): job %s may still run; its directory is kept at %s', ...
                       err.message, job_label (job), job.directory);
  end
  token = fullfile (job.directory, 'token.txt');
  if exist (token, 'file')
    delete (token);
  end
end

function label = job_label (job)
  if isempty (job.id)
    label = job.name;
  else
    label = sprintf ('%s (%s)', job.id, job.name);
  end
end
