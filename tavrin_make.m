function tavrin_make(outdir)
% TAVRIN_MAKE  Build the toolbox's plug-ins without CMake.
%
%   TAVRIN_MAKE() compiles pairloom, tavrin and tavrin_sparse with the host's
%   own compiler driver (MATLAB's MEX, or Octave's mkoctfile --mex) into the
%   folder mex/ beside this file, and copies the help and function files
%   beside them. TAVRIN_MAKE(OUTDIR) puts them in OUTDIR instead. Then
%   addpath(OUTDIR).
%
%   The results are reproducible bit for bit only when every floating-point
%   operation is rounded on its own: the build turns off contraction into
%   fused multiply-adds (-ffp-contract=off for GCC and Clang) and never uses
%   fast-math.
%
%   See also PAIRLOOM, TAVRIN, TAVRIN_SPARSE, SPARSE_PAYOFF_LAYOUT.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end

  dense = {fullfile(root, 'dense', 'dense_dynamics.cpp'), fullfile(root, 'dense', 'step_rule.cpp')};
  plugins = {
    'pairloom',      [{fullfile(root, 'payoff', 'pairloom_mex.cpp'), fullfile(root, 'payoff', 'match_payoff.cpp')}]
    'tavrin',        [{fullfile(root, 'dense', 'tavrin_mex.cpp')}, dense]
    'tavrin_sparse', [{fullfile(root, 'sparse', 'tavrin_sparse_mex.cpp'), fullfile(root, 'sparse', 'sparse_dynamics.cpp')}, dense]
  };
  flags = '-O2 -std=c++17 -ffp-contract=off';
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

  for k = 1:size(plugins, 1)
    name = plugins{k, 1};
    sources = plugins{k, 2};
    fprintf('tavrin_make: building %s\n', name);
    if in_octave
      old = getenv('CXXFLAGS');
      setenv('CXXFLAGS', flags);
      [output, status] = mkoctfile('--mex', ['-I' root], '-o', fullfile(outdir, [name '.mex']), sources{:});
      setenv('CXXFLAGS', old);
      if status ~= 0
        error('tavrin_make:buildFailed', 'tavrin_make: building %s failed:\n%s', name, output);
      end
    else
      mex('-compatibleArrayDims', ['CXXFLAGS=$CXXFLAGS ' flags], ['-I' root], ...
          '-outdir', outdir, '-output', name, sources{:});
    end
  end

  extras = {fullfile(root, 'dense', 'tavrin.m'), fullfile(root, 'payoff', 'pairloom.m'), ...
            fullfile(root, 'sparse', 'tavrin_sparse.m'), fullfile(root, 'sparse', 'sparse_payoff_layout.m')};
  for k = 1:numel(extras)
    copyfile(extras{k}, outdir);
  end
  fprintf('tavrin_make: the plug-ins are in %s\n', outdir);
end
