function check_help()
  % `help quorlex` shows the help text beside the loaded module.
  module = which('quorlex');
  assert(numel(module) > 12 && strcmp(module(end - 11:end), '/quorlex.mex'), ...
         'quorlex resolves to %s, not the module', module);
  text = evalc('help quorlex');
  for expected = {'R = quorlex(X, DB, indX, earlyAbandon, tonormalize)', ...
                  '0 switches early abandoning ON', 'counted from 0', ...
                  '[0; 0; 1.3407807929942596e154; 0]', 'quorlex:outOfMemory', ...
                  'quorlex:internal', 'Things that surprise'}
    assert(~isempty(strfind(text, expected{1})), 'help quorlex lacks "%s":\n%s', expected{1}, text);
  end
  printf('%s', text);
end
