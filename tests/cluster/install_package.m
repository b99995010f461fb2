% Installs the package into a throwaway prefix (emptied first) for the
% cluster's tasks and clients, which load it with cluster_session.m.
% Arguments: the package tarball, the prefix folder.
[tarball, prefix] = argv (){:};
fresh_folder (prefix);
use_package_prefix (prefix);
pkg ('install', '-local', tarball);
