function contracting_cxxflags ()
% CONTRACTING_CXXFLAGS  Sets CXXFLAGS so that a build without the module's
% floating-point flags would fuse multiplies and adds: -mfma where the
% processor has FMA. The comparison with the CMake-built module then
% catches a build that lost -ffp-contract=off.
  flags = '-O2';
  [fid, ~] = fopen ('/proc/cpuinfo', 'r');
  if fid >= 0
    cpu = fread (fid, Inf, 'char=>char')';
    fclose (fid);
    if ! isempty (regexp (cpu, '\<fma\>', 'once'))
      flags = '-O2 -mfma';
    end
  end
  setenv ('CXXFLAGS', flags);
  printf ('building with CXXFLAGS=%s and the module''s own flags\n', flags);
end
