function use_package_prefix (prefix)
% USE_PACKAGE_PREFIX  Points every package list and prefix into PREFIX, so
% that neither the user's nor the machine's packages are read or touched.
  pkg ('prefix', fullfile (prefix, 'packages'), fullfile (prefix, 'packages-arch'));
  pkg ('local_list', fullfile (prefix, 'local_list'));
  pkg ('global_list', fullfile (prefix, 'global_list'));
end
