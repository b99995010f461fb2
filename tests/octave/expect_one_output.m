function expect_one_output(name, inputs)
  % EXPECT_ONE_OUTPUT  Asks the module NAME for two outputs of a valid call:
  % Octave's own error, not the module's, and nothing assigned.
  assigned = false;
  try
    [a, b] = feval(name, inputs{:});
    assigned = true;
  catch err
    assert(isempty(strfind(err.identifier, 'quorlex')), 'the module refused: %s', err.message);
  end
  assert(~assigned, 'two outputs of %s were assigned', name);
end
