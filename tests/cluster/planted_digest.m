function digest = planted_digest (R, token, block)
% PLANTED_DIGEST  The digest a task writes beside block BLOCK's result R of
% the job with TOKEN, from the package's own private function, for the
% result files that the tests plant.
  here = pwd ();
  back = onCleanup (@() cd (here));
  cd (fullfile (fileparts (which ('quorlex_nn_slurm')), 'private'));
  digest = block_digest (R, token, block);
end
