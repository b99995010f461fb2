function seen = expect_front_error(name, inputs, outputs, id, part)
  % EXPECT_FRONT_ERROR  Calls the function NAME with INPUTS (a cell array),
  % asking for OUTPUTS outputs, and errors unless the call fails with the
  % identifier NAME:ID and a message that holds PART and never names the
  % building block beneath (quorlex_nn, quorlex_mp). Returns 1, to count the
  % errors seen.
  got = cell(1, outputs);
  try
    [got{:}] = feval(name, inputs{:});
  catch err
    printf('%-36s error: %s\n', err.identifier, err.message);
    assert(strcmp(err.identifier, [name ':' id]), 'identifier %s, expected %s:%s', err.identifier, name, id);
    assert(~isempty(strfind(err.message, part)), 'message "%s" lacks "%s"', err.message, part);
    assert(isempty(regexp(err.message, 'quorlex_(nn|mp)', 'once')), 'message "%s" names the building block', ...
           err.message);
    seen = 1;
    return;
  end
  error('no error for %s, expected %s:%s', name, name, id);
end
