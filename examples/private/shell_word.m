function s = shell_word (text)
  % One word for the shell that system() runs, whatever the path holds.
  if ispc ()
    s = ['"' text '"'];
  else
    s = ['''' strrep(text, '''', '''\''''') ''''];
  end
end
