function [options, given] = slurm_options (args)
% SLURM_OPTIONS  The options of quorlex_nn_slurm and quorlex_nn_submit from
% ARGS (a cell array: one struct, or name/value pairs; names in any
% case), each checked, with the defaults for those not given; GIVEN names
% those given. sides (quorlex_mp_submit's alone) asks for L and R.
  options = struct ('jobDirectory', '', 'keep', false, 'blocks', [], 'partition', '', ...
                    'cpusPerTask', 1, 'timeLimit', '', 'sbatchArguments', {{}}, ...
                    'timeout', Inf, 'stallTimeout', 600, 'cancelTimeout', 30, 'hostProgram', '', ...
                    'sides', false);
  [options, given] = named_options (args, options, 'quorlex_nn_slurm', 'badOption');
  for name = given
    options.(name{1}) = checked (name{1}, options.(name{1}));
  end
end

function value = checked (name, value)
  switch name
    case {'jobDirectory', 'partition', 'hostProgram'}
      ok = ischar (value) && (isrow (value) || isempty (value));
      what = 'text';
    case 'timeLimit'
      % Slurm's own forms ("90", "1:30:00", "2-00:00:00") or minutes.
      if isnumeric (value) && isscalar (value) && isreal (value) && value > 0 && value == fix (value) && isfinite (value)
        value = sprintf ('%d', value);
      end
      ok = ischar (value) && (isrow (value) || isempty (value));
      what = 'text in Slurm''s form or a whole number of minutes';
    case {'keep', 'sides'}
      ok = (islogical (value) || isnumeric (value)) && isscalar (value) && isreal (value);
      value = ok && value ~= 0;
      what = 'true or false';
    case {'blocks', 'cpusPerTask'}
      ok = isnumeric (value) && isscalar (value) && isreal (value) && value >= 1 ...
           && value == fix (value) && isfinite (value);
      value = double (value);
      what = 'a whole number, at least 1';
    case {'timeout', 'stallTimeout'}
      ok = isnumeric (value) && isscalar (value) && isreal (value) && value > 0;
      value = double (value);
      what = 'a number of seconds above 0 (Inf: no limit)';
    case 'cancelTimeout'
      ok = isnumeric (value) && isscalar (value) && isreal (value) && value > 0 && isfinite (value);
      value = double (value);
      what = 'a finite number of seconds above 0';
    case 'sbatchArguments'
      ok = iscellstr (value) && all (cellfun (@(a) isrow (a) || isempty (a), value));
      value = value(:)';
      what = 'a cell array of text, one sbatch argument each';
  end
  if ~ok
    error ('quorlex_nn_slurm:badOption', 'option %s must be %s', name, what);
  end
end
