function build_quorlex (outdir)
% BUILD_QUORLEX  Build the quorlex module with this host's own mex command.
%
%   build_quorlex () compiles the module from the sources beside this file
%   and leaves quorlex.<mexext> and its help file quorlex.m in the current
%   folder; build_quorlex (OUTDIR) leaves them in OUTDIR, which is made if
%   it does not exist. Add that folder to the path and call quorlex:
%
%     build_quorlex ('quorlex-module');
%     addpath (fullfile (pwd (), 'quorlex-module'));
%     help quorlex
%
%   Runs at the prompt of GNU Octave (whose mex is mkoctfile --mex) and of
%   MATLAB (after mex -setup C++ has chosen a C++17 compiler). The module is
%   every .cpp file under core/ and gateway/, compiled so that its results
%   are exact IEEE doubles on every build: no fused multiply-add contraction,
%   no fast-math, and SSE2 arithmetic on 32-bit x86.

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
  sources = [cpp_files(fullfile (root, 'core')), cpp_files(fullfile (root, 'gateway'))];
  module = fullfile (outdir, ['quorlex.' mexext()]);

  if exist ('OCTAVE_VERSION', 'builtin')
    % GNU Octave: mex hands its arguments to mkoctfile, which passes no -f
    % options through but takes the compiler flags from the environment
    % variable CXXFLAGS; keep Octave's own flags and add ours. mkoctfile
    % quotes source and include paths but not the output path, so the
    % output is named from inside OUTDIR.
    flags = '-std=c++17 -ffp-contract=off -fno-fast-math';
    if ~isempty (regexp (computer (), '^i[3-6]86', 'once'))
      flags = [flags ' -msse2 -mfpmath=sse'];
    end
    saved = getenv ('CXXFLAGS');
    restore = onCleanup (@() restore_build (saved, here));
    setenv ('CXXFLAGS', [strtrim(mkoctfile ('-p', 'CXXFLAGS')) ' ' flags]);
    cd (outdir);
    mex (['-I' root], '-o', ['quorlex.' mexext()], sources{:});
    clear restore;
  else
    % MATLAB: flags go in as NAME=value arguments of mex, appended to those
    % of the compiler's options file. Microsoft's compiler has its own
    % spelling: /fp:strict forbids contraction, and its 32-bit code uses
    % SSE2 by default. The module reads values with mxGetPr, from the
    % interface with separate real and imaginary parts (-R2017b).
    compiler = mex.getCompilerConfigurations ('C++', 'Selected');
    if isempty (compiler)
      error ('build_quorlex: no C++ compiler is set up for mex; run mex -setup C++');
    end
    if strncmpi (compiler.Manufacturer, 'Microsoft', 9)
      flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:strict'};
    elseif any (strcmp (computer (), {'PCWIN', 'GLNX86'}))
      flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math -msse2 -mfpmath=sse'};
    else
      flags = {'CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off -fno-fast-math'};
    end
    mex ('-R2017b', flags{:}, ['-I' root], '-outdir', outdir, '-output', 'quorlex', sources{:});
  end

  if ~exist (module, 'file')
    error ('build_quorlex: mex did not write %s', module);
  end
  % The help comes from the .m file beside the module, in both hosts.
  [copied, message] = copyfile (fullfile (root, 'octave', 'quorlex.m'), outdir);
  if ~copied
    error ('build_quorlex: cannot copy the help file to %s: %s', outdir, message);
  end
  fprintf ('built %s\n', module);
end

function restore_build (cxxflags, folder)
  setenv ('CXXFLAGS', cxxflags);
  cd (folder);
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
