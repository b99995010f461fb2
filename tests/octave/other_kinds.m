function kinds = other_kinds()
  % OTHER_KINDS  The ways a good input can be made into another kind, for
  % the checks of every input in turn: a row a kind, with the function that
  % makes it from the good value, the kind as a module's message names it,
  % and whether a scalar of it is valid where a numeric or logical scalar is.
  kinds = {
    % made from the good value     as the message names it   a valid scalar
    @sparse,                        'sparse double',          false
    @(v) complex(v, 0),             'complex double',         false
    @(v) v + 2i,                    'complex double',         false
    @(v) sparse(v + 1i),            'sparse complex double',  false
    @int8,                          'int8',                   true
    @uint8,                         'uint8',                  true
    @int16,                         'int16',                  true
    @uint16,                        'uint16',                 true
    @int32,                         'int32',                  true
    @uint32,                        'uint32',                 true
    @int64,                         'int64',                  true
    @uint64,                        'uint64',                 true
    @single,                        'single',                 true
    @(v) single(v) + 1i,            'complex single',         false
    @logical,                       'logical',                true
    @(v) sparse(logical(v)),        'sparse logical',         false
    @(v) char(v + 64),              'char',                   false
    @(v) {v},                       'cell',                   false
    @(v) struct('value', v),        'struct',                 false
    @(v) @sin,                      'function_handle',        false
    @(v) repmat(v, [1 1 2]),        'double',                 false
  };
end
