function quoted = shell_quote (word)
% SHELL_QUOTE  WORD as one word of a POSIX sh command line: in single
% quotes, each single quote of WORD closed, escaped and reopened, so that no
% character of it (blank, quote, $, `, \, ;, newline, ...) means anything to
% the shell. A NUL cannot be passed in a command line at all: an error.
  if ~(ischar (word) && (isrow (word) || isempty (word)))
    error ('quorlex_nn_slurm:badArgument', 'a command argument must be a character row');
  end
  if any (word == char (0))
    error ('quorlex_nn_slurm:badArgument', 'a command argument cannot hold a NUL character');
  end
  quoted = ['''' strrep(word, '''', '''\''''') ''''];
end
