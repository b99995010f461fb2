function cluster_session (prefix)
% CLUSTER_SESSION  Loads the package installed under PREFIX by
% install_package.m, and checks that the cluster functions and quorlex_nn
% come from there; the tasks put the same folders on their path.
  use_package_prefix (prefix);
  pkg ('load', 'quorlex');
  for name = {'quorlex_nn', 'quorlex_nn_slurm'}
    found = which (name{1});
    if ~strncmp (found, prefix, numel (prefix))
      error ('%s comes from %s, not from the package under %s', name{1}, found, prefix);
    end
  end
end
