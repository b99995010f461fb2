function errors = expect_calls(name, calls)
  % EXPECT_CALLS  Calls the module NAME once for each row of CALLS (a cell
  % array: the call's inputs, a cell array, and what it must give: its
  % result, bit for bit, or {identifier, message}). Returns the count of
  % errors seen.
  errors = 0;
  for k = 1:rows(calls)
    if iscell(calls{k, 2})
      errors += expect_module_error(name, calls{k, 1}, calls{k, 2}{:});
    else
      assert_same_bits(feval(name, calls{k, 1}{:}), calls{k, 2}, sprintf('%s, call %d', name, k));
    end
  end
end
