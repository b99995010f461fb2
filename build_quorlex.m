function build_quorlex (outdir)
% BUILD_QUORLEX  Build the quorlex modules with this host's own mex command.
%
%   build_quorlex () compiles the modules of gateway/functions.txt (quorlex,
%   quorlex_nn, quorlex_mp) from the sources beside this file and leaves
%   each NAME.<mexext> and its help file NAME.m in the current folder, with
%   the functions written on top of them (octave/front_ends.txt:
%   quorlex_knn.m, quorlex_profile.m and their private/ helpers);
%   build_quorlex (OUTDIR) leaves them in OUTDIR, which is made if it does
%   not exist. Add that folder to the path and call them:
%
%     build_quorlex ('quorlex-module');
%     addpath (fullfile (pwd (), 'quorlex-module'));
%     help quorlex
%     help quorlex_nn
%
%   Runs at the prompt of GNU Octave (whose mex is mkoctfile --mex) and of
%   MATLAB (after mex -setup C++ has chosen a C++17 compiler). Each module is
%   the core's sources that core/sources.txt lists, the gateway files under
%   gateway/ that all functions share, and its own gateway file
%   (gateway/functions.txt names each function's), compiled with the
%   floating-point flags of core/sources.txt so that its results are exact
%   IEEE doubles on every build: no fused multiply-add contraction, no
%   fast-math, and SSE2 arithmetic on 32-bit x86.

  if nargin < 1
    outdir = pwd ();
  end
  if ~exist (outdir, 'dir')
    [made, message] = mkdir (outdir);
    if ~made
      error ('build_quorlex: cannot make %s: %s', outdir, message);
    end
  end
  here = pwd ();
  cd (outdir);
  outdir = pwd ();
  cd (here);
  root = fileparts (mfilename ('fullpath'));
  [names, gateways] = module_functions (root);
  [sources, options, fp] = module_sources (root, gateways);
  % Each source is compiled once, on its own, since some carry options of
  % their own, into numbered objects in OUTDIR that are removed after
  % linking. Source k is gateway{k}'s for k <= numel (names), shared after.
  objects = cell (size (sources));
  for k = 1:numel (sources)
    objects{k} = sprintf ('quorlex_object_%d', k);
  end
  remove_objects = onCleanup (@() delete_objects (outdir));
  shared = numel (names) + 1:numel (sources);

  if exist ('OCTAVE_VERSION', 'builtin')
    % GNU Octave: mex hands its arguments to mkoctfile, which passes no -f
    % options through but takes the compiler flags from the environment
    % variable CXXFLAGS; keep Octave's own flags and add ours. mkoctfile
    % quotes source and include paths but not output paths, so outputs
    % are named from inside OUTDIR.
    % QUORLEX_OCTAVE_INTERRUPT: Ctrl-C stops a call (Octave's interrupt
    % state is asked; MATLAB's modules import only libmx and libmex).
    flags = ['-std=c++17 ' fp.all ' -DQUORLEX_OCTAVE_INTERRUPT'];
    if ~isempty (regexp (computer (), '^i[3-6]86', 'once'))
      flags = [flags ' ' fp.x86_32];
    end
    saved = getenv ('CXXFLAGS');
    restore = onCleanup (@() restore_build (saved, here));
    base = [strtrim(mkoctfile ('-p', 'CXXFLAGS')) ' ' flags];
    cd (outdir);
    for k = 1:numel (sources)
      announce (root, sources{k}, options{k});
      setenv ('CXXFLAGS', strtrim ([base ' ' options{k}]));
      objects{k} = [objects{k} '.o'];
      mex ('-c', ['-I' root], sources{k}, '-o', objects{k});
    end
    for m = 1:numel (names)
      mex ('-o', [names{m} '.' mexext()], objects{[m shared]});
    end
    clear restore;
  else
    % MATLAB: flags go in as NAME=value arguments of mex, appended to those
    % of the compiler's options file. Microsoft's compiler has its own
    % spelling: /fp:strict forbids contraction, /arch:SSE2 keeps 32-bit
    % code off x87. MinGW links its runtime in (-static), so that the module
    % needs no MinGW DLLs beside it. The module reads values with mxGetPr,
    % from the interface with separate real and imaginary parts: -R2017b
    % from R2018a (MATLAB 9.4) on; older releases have only that one and do
    % not know the option.
    compiler = mex.getCompilerConfigurations ('C++', 'Selected');
    if isempty (compiler)
      error ('build_quorlex: no C++ compiler is set up for mex; run mex -setup C++');
    end
    microsoft = strncmpi (compiler.Manufacturer, 'Microsoft', 9);
    x86_32 = any (strcmp (computer (), {'PCWIN', 'GLNX86'}));
    link = {};
    if microsoft
      flags = 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:strict';
      if x86_32
        flags = [flags ' /arch:SSE2'];
      end
    else
      flags = ['CXXFLAGS=$CXXFLAGS -std=c++17 ' fp.all];
      if x86_32
        flags = [flags ' ' fp.x86_32];
      end
      if ispc ()
        link = {'LDFLAGS=$LDFLAGS -static'};
      end
    end
    api = {};
    if ~verLessThan ('matlab', '9.4')
      api = {'-R2017b'};
    end
    for k = 1:numel (sources)
      announce (root, sources{k}, options{k});
      if microsoft && ~isempty (options{k})
        error ('build_quorlex: %s needs GCC or Clang (MinGW-w64 on Windows); choose one with mex -setup C++', ...
               sources{k});
      end
      folder = fullfile (outdir, objects{k});
      mkdir (folder);
      mex ('-c', api{:}, strtrim ([flags ' ' options{k}]), ['-I' root], '-outdir', folder, sources{k});
      built = dir (folder);
      built = built(~[built.isdir]);
      objects{k} = fullfile (folder, built(1).name);
    end
    for m = 1:numel (names)
      mex (api{:}, link{:}, '-outdir', outdir, '-output', names{m}, objects{[m shared]});
    end
  end
  clear remove_objects;

  for m = 1:numel (names)
    module = fullfile (outdir, [names{m} '.' mexext()]);
    if ~exist (module, 'file')
      error ('build_quorlex: mex did not write %s', module);
    end
    % The help comes from the .m file beside the module, in both hosts.
    copy_into (fullfile (root, 'octave', [names{m} '.m']), outdir);
    fprintf ('built %s\n', module);
  end
  % The functions on top of the modules, and the private helpers they call.
  for file = front_ends (root)
    folder = fileparts (fullfile (outdir, file{1}));
    if ~exist (folder, 'dir')
      mkdir (folder);
    end
    copy_into (fullfile (root, 'octave', file{1}), folder);
  end
end

function copy_into (file, folder)
  [copied, message] = copyfile (file, folder);
  if ~copied
    error ('build_quorlex: cannot copy %s to %s: %s', file, folder, message);
  end
end

function files = front_ends (root)
  % The paths under octave/ that octave/front_ends.txt lists.
  list = fullfile (root, 'octave', 'front_ends.txt');
  files = regexp (fileread (list), '^[^#\r\n][^\r\n]*', 'match', 'lineanchors');
end

function restore_build (cxxflags, folder)
  setenv ('CXXFLAGS', cxxflags);
  cd (folder);
end

function [names, gateways] = module_functions (root)
  % The functions of gateway/functions.txt and their gateway files.
  names = {};
  gateways = {};
  list = fullfile (root, 'gateway', 'functions.txt');
  text = fileread (list);
  for line = regexp (text, '[^\r\n]+', 'match')
    if line{1}(1) == '#'
      continue;
    end
    fields = regexp (line{1}, '^([A-Za-z_]\w*) +(\w+\.cpp)$', 'tokens', 'once');
    if isempty (fields)
      error ('build_quorlex: %s: bad line "%s"', list, line{1});
    end
    names{end+1} = fields{1}; %#ok<AGROW>
    gateways{end+1} = fullfile (root, 'gateway', fields{2}); %#ok<AGROW>
  end
end

function [sources, options, fp] = module_sources (root, gateways)
  % The functions' gateway files first, in the order given, then what every
  % module shares: every other .cpp file under gateway/, and the core's
  % sources of core/sources.txt, which gives each x86 kernel's own options
  % and the floating-point flags for every source (fp.all, and fp.x86_32
  % added on 32-bit x86). The kernels are built on x86 only: the module asks
  % the processor before it runs one.
  shared = cpp_files (fullfile (root, 'gateway'));
  shared = shared(~ismember (shared, gateways));
  x86 = ~isempty (regexp (computer (), '^(i[3-6]86|x86_64)|^(PCWIN|GLNX|MACI)', 'once'));
  core = {};
  core_options = {};
  fp = struct ('all', '', 'x86_32', '');
  list = fullfile (root, 'core', 'sources.txt');
  for line = regexp (fileread (list), '[^\r\n]+', 'match')
    words = regexp (line{1}, '\S+', 'match');
    if isempty (words) || words{1}(1) == '#'
      continue;
    end
    if strcmp (words{1}, 'fp')
      fp.all = strjoin (words(2:end), ' ');
    elseif strcmp (words{1}, 'fp-x86-32')
      fp.x86_32 = strjoin (words(2:end), ' ');
    elseif isempty (regexp (words{1}, '^[A-Za-z0-9_/]+\.cpp$', 'once'))
      error ('build_quorlex: %s: bad line "%s"', list, line{1});
    elseif numel (words) == 1
      core{end+1} = fullfile (root, 'core', words{1}); %#ok<AGROW>
      core_options{end+1} = ''; %#ok<AGROW>
    elseif strcmp (words{2}, 'x86') && numel (words) > 2
      if x86
        core{end+1} = fullfile (root, 'core', words{1}); %#ok<AGROW>
        core_options{end+1} = strjoin (words(3:end), ' '); %#ok<AGROW>
      end
    else
      error ('build_quorlex: %s: bad line "%s" (a kernel is PATH x86 FLAG...)', list, line{1});
    end
  end
  if isempty (fp.all) || isempty (fp.x86_32)
    error ('build_quorlex: %s: no fp or fp-x86-32 line', list);
  end
  sources = [gateways, shared, core];
  options = [repmat({''}, size ([gateways, shared])), core_options];
end

function announce (root, source, options)
  % One line a source, the path from the top folder and its own options.
  fprintf ('compiling %s\n', strtrim ([strrep(source(numel (root) + 2:end), '\', '/') ' ' options]));
end

function delete_objects (folder)
  % The objects of this build: files (Octave) or folders (MATLAB).
  for e = dir (fullfile (folder, 'quorlex_object_*'))'
    if e.isdir
      rmdir (fullfile (folder, e.name), 's');
    else
      delete (fullfile (folder, e.name));
    end
  end
end

function files = cpp_files (folder)
  % The .cpp files under FOLDER, subfolders included, in name order.
  files = {};
  entries = dir (folder);
  [~, order] = sort ({entries.name});
  for e = entries(order)'
    file = fullfile (folder, e.name);
    if e.isdir
      if ~any (strcmp (e.name, {'.', '..'}))
        files = [files, cpp_files(file)]; %#ok<AGROW>
      end
    elseif numel (e.name) > 4 && strcmp (e.name(end-3:end), '.cpp')
      files{end+1} = file; %#ok<AGROW>
    end
  end
end
