function check_help(name, expected, kind)
  % `help NAME` shows the help text beside the loaded module NAME.mex (or,
  % with KIND '.m', of the function NAME.m), with each of the texts
  % EXPECTED (a cell array).
  if nargin < 3
    kind = '.mex';
  end
  module = which(name);
  suffix = ['/' name kind];
  assert(numel(module) > numel(suffix) && strcmp(module(end - numel(suffix) + 1:end), suffix), ...
         '%s resolves to %s, not %s', name, module, suffix(2:end));
  text = evalc(['help ' name]);
  for e = expected
    assert(~isempty(strfind(text, e{1})), 'help %s lacks "%s":\n%s', name, e{1}, text);
  end
  printf('%s', text);
end
