function message = expect_error (run, identifier, varargin)
% EXPECT_ERROR  Calls RUN (a function without arguments), which must fail
% with IDENTIFIER and a message holding each further argument; returns the
% message.
  try
    run ();
  catch err
    if ~strcmp (err.identifier, identifier)
      error ('expected %s, got %s: %s', identifier, err.identifier, err.message);
    end
    for k = 1:numel (varargin)
      if isempty (strfind (err.message, varargin{k}))
        error ('the %s error does not say "%s": %s', identifier, varargin{k}, err.message);
      end
    end
    message = err.message;
    return;
  end
  error ('expected the error %s, but the call succeeded', identifier);
end
