function same_bits_as_module (name, reference, work, inputs, usage_inputs)
% SAME_BITS_AS_MODULE  Errors unless the function NAME on the path gives the
%   bits of another build of it. REFERENCE is the file of the CMake-built
%   module; it is loaded as NAME_reference from a folder made in WORK. Both
%   get each argument list of INPUTS (a cell array of cell arrays, each
%   with a name in its last cell) and must return the same outputs bit for
%   bit, and the same message for each argument list shorter than the
%   USAGE_INPUTS ones (a cell array).
  folder = fullfile (work, [name '_reference']);
  mkdir (folder);
  copyfile (reference, fullfile (folder, [name '_reference.' mexext()]));
  addpath (folder);
  candidate = str2func (name);
  reference = str2func ([name '_reference']);
  for k = 1:numel (inputs)
    compare (candidate, reference, inputs{k}(1:end-1), inputs{k}{end});
  end
  for n = 0:numel (usage_inputs) - 1
    args = usage_inputs(1:n);
    got = message_of (candidate, args);
    want = message_of (reference, args);
    if ! strcmp (got, want)
      error ('%s with %d inputs: message "%s", the reference says "%s"', name, n, got, want);
    end
  end
  printf ('%s: %d calls with the same bits as the reference\n', name, numel (inputs));
end

function compare (candidate, reference, args, name)
  got = candidate (args{:});
  want = reference (args{:});
  if ! same_bits (got, want)
    error ('%s: got [%s], the reference gives [%s]', name, sprintf (' %.17g', got), ...
           sprintf (' %.17g', want));
  end
end

function message = message_of (f, args)
  % Octave puts the function's name before a MEX function's message.
  try
    f (args{:});
  catch err
    message = regexprep (err.message, ['^' func2str(f) ': '], '');
    return;
  end
  error ('%s with %d inputs gave no error', func2str (f), numel (args));
end
