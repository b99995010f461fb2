function check_help(name, expected)
  % `help NAME` shows the help text beside the loaded module NAME.mex, with
  % each of the texts EXPECTED (a cell array).
  module = which(name);
  suffix = ['/' name '.mex'];
  assert(numel(module) > numel(suffix) && strcmp(module(end - numel(suffix) + 1:end), suffix), ...
         '%s resolves to %s, not the module', name, module);
  text = evalc(['help ' name]);
  for e = expected
    assert(~isempty(strfind(text, e{1})), 'help %s lacks "%s":\n%s', name, e{1}, text);
  end
  printf('%s', text);
end
