function seen = expect_module_error(name, inputs, id, message)
  % EXPECT_MODULE_ERROR  Calls the module NAME with INPUTS (a cell array) and
  % errors unless the call fails with identifier ID and MESSAGE (Octave puts
  % the function name before a module's message), no output assigned.
  % Returns 1, to count the errors seen.
  r = 'unassigned';
  try
    r = feval(name, inputs{:});
  catch err
    printf('%-28s error: %s\n', err.identifier, err.message);
    assert(strcmp(err.identifier, id), 'identifier %s, expected %s', err.identifier, id);
    assert(strcmp(err.message, [name ': ' message]), 'message "%s", expected "%s"', ...
           err.message, message);
    assert(strcmp(r, 'unassigned'), 'an output was assigned');
    seen = 1;
    return;
  end
  error('no error for a call expected to give %s: %s', id, message);
end
