function s = gnuplot_string (text)
  % A single-quoted gnuplot string; a quote inside is written twice.
  s = ['''' strrep(text, '''', '''''') ''''];
end
