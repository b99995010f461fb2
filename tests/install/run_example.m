function [answers, examples, picture] = run_example (example)
  % Runs the function EXAMPLE of the examples folder with the module's
  % folder on the path, as the test's arguments name them (the examples
  % folder, the module's folder, the picture to write, which is deleted
  % first), and returns its answers.
  [examples, module, picture] = argv (){:};
  addpath (examples);
  addpath (module);
  if exist (picture, 'file')
    delete (picture);
  end
  answers = feval (example, picture);
end
