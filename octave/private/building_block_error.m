function building_block_error (err, block, caller, renames)
% BUILDING_BLOCK_ERROR  Raises ERR, caught from the module BLOCK (quorlex_nn,
% quorlex_mp) that CALLER runs on, as CALLER's own error: BLOCK's prefix of
% the identifier, and of the message where Octave put the module's name
% before it, becomes CALLER's, so that the user reads the function called;
% RENAMES (optional, rows {block's name, caller's name}) gives the inputs
% the names the caller knows them by. Any other error is raised as it is.
  prefix = [block ':'];
  if ~strncmp (err.identifier, prefix, numel (prefix))
    rethrow (err);
  end
  message = err.message;
  if strncmp (message, [prefix ' '], numel (prefix) + 1)
    message = message(numel (prefix) + 2:end);
  end
  if nargin > 3
    for r = 1:size (renames, 1)
      message = regexprep (message, ['\<' renames{r, 1} '\>'], renames{r, 2});
    end
  end
  error ([caller ':' err.identifier(numel (prefix) + 1:end)], '%s', message);
end
