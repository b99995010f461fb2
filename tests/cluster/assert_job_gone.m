function assert_job_gone (job)
% ASSERT_JOB_GONE  Errors unless the queue shows no task of JOB.
  [status, output] = system (sprintf ('squeue -h -j %s -o "%%i %%t" 2>&1', job.id));
  if status == 0 && ~isempty (strtrim (output))
    error ('job %s is still in the queue: %s', job.id, output);
  end
end
