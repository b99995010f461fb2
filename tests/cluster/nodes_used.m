function used = nodes_used (job, nodes, name)
% NODES_USED  The nodes that ran the blocks of JOB (kept after its collect),
% as sorted text; errors unless they are NODES, when NODES is not empty.
  used = {};
  for b = 0:job.blocks - 1
    saved = load (fullfile (job.directory, sprintf ('result-%d.bin', b)));
    used{end + 1} = saved.node;
  end
  used = unique (used);
  if ~isempty (nodes) && ~isequal (used, nodes)
    error ('%s: ran on %s, not on %s', name, strjoin (used, ' '), strjoin (nodes, ' '));
  end
end
