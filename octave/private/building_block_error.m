function building_block_error (err, block, caller)
% BUILDING_BLOCK_ERROR  Raises ERR, caught from the module BLOCK (quorlex_nn,
% quorlex_mp) that CALLER runs on, as CALLER's own error: BLOCK's prefix of
% the identifier, and of the message where Octave put the module's name
% before it, becomes CALLER's, so that the user reads the function called.
% Any other error is raised as it is.
  prefix = [block ':'];
  if ~strncmp (err.identifier, prefix, numel (prefix))
    rethrow (err);
  end
  message = err.message;
  if strncmp (message, [prefix ' '], numel (prefix) + 1)
    message = message(numel (prefix) + 2:end);
  end
  error ([caller ':' err.identifier(numel (prefix) + 1:end)], '%s', message);
end
