function test_make_script()
  % Builds the plug-ins with tavrin_make into a temporary folder, through a
  % compiler that logs its command lines, and checks that every compile
  % and link has the manifest's flags and that the results work and come
  % first on the path.
  root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
  outdir = tempname();
  addpath(root);
  [log_file, restore] = logging_compiler();
  evalc('tavrin_make(outdir);');
  restore();
  expect_manifest_flags(root, log_file);
  addpath(outdir);
  w = which('tavrin');
  assert(strcmp(w, fullfile(outdir, 'tavrin.mex')), ['tavrin resolves to ' w]);
  % The payoff builders also Octave-native, with their help built in.
  for name = {'pairloom', 'pairloom_sparse'}
    w = which(name{1});
    assert(strcmp(w, fullfile(outdir, [name{1} '.oct'])), [name{1} ' resolves to ' w]);
    assert(exist(fullfile(outdir, [name{1} '.mex']), 'file') ~= 0, ['no ' name{1} '.mex']);
    assert(~isempty(strfind(get_help_text(name{1}), upper(name{1}))), ['no help for ' name{1} '.oct']);
  end
  [iters, err, pop] = tavrin([0 1; 1 0], [0.75 0.25], 1e-6, 1);
  expect_bits([iters err pop], [1 0.15625 0.5 0.5], 'tavrin');
  evalc('S = pairloom([1 2 3; 1 2 3], [0 1 2; 1 0 4; 2 4 0], [0 1.5 2; 1.5 0 3; 2 3 0], 0.5, zeros(1, 3), zeros(1, 3), 0);');
  expect_bits(S(1, 2), {'3fec3d6a24ed8222'}, 'S(1, 2)');
  [r, c, v, l] = pairloom_sparse([1 2 3; 1 2 3], [0 1 2; 1 0 4; 2 4 0], [0 1.5 2; 1.5 0 3; 2 3 0], 0.5, 0, 0.7);
  assert(isequal({r, c, l}, {int32([1 2 0 0]), int32([0 0 1 2]), int32([0 2 3])}), 'pairloom_sparse');
  expect_bits(v, {'3fec3d6a24ed8222', '3ff0000000000000', '3fec3d6a24ed8222', '3ff0000000000000'}, 'A_vals');
  [r, c, v, l] = sparse_payoff_layout([0 1 2; 1 0 3; 2 3 0]);
  [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
  expect_bits(x, [0 0.5 0.5], 'x');
  rmpath(outdir);
  confirm_recursive_rmdir(false);
  rmdir(outdir, 's');
end

function [log_file, restore] = logging_compiler()
  % Points mkoctfile (through CXX) at a script that logs each command line
  % and runs the compiler mkoctfile would have run.
  folder = tempname();
  mkdir(folder);
  log_file = fullfile(folder, 'commands.log');
  wrapper = fullfile(folder, 'cxx');
  compiler = strtrim(mkoctfile('-p', 'CXX'));
  fid = fopen(wrapper, 'w');
  fprintf(fid, '#!/bin/sh\nprintf ''%%s\\n'' "$*" >> ''%s''\nexec %s "$@"\n', log_file, compiler);
  fclose(fid);
  system(['chmod +x ''' wrapper '''']);
  old = getenv('CXX');
  setenv('CXX', wrapper);
  restore = @() setenv('CXX', old);
end

function expect_manifest_flags(root, log_file)
  % Every compile has the flags and thread flags of manifest.txt, every
  % link its thread flags.
  lines = regexp(fileread(fullfile(root, 'manifest.txt')), '\r?\n', 'split');
  flags = {};
  threads = {};
  for k = 1:numel(lines)
    words = regexp(strtrim(lines{k}), '\s+', 'split');
    if strcmp(words{1}, 'flags'), flags = [flags, words(2:end)]; end
    if strcmp(words{1}, 'threads'), threads = [threads, words(2:end)]; end
  end
  assert(~isempty(flags) && ~isempty(threads), 'manifest.txt has no flags or threads line');
  commands = regexp(strtrim(fileread(log_file)), '\n', 'split');
  compiles = commands(~cellfun(@isempty, regexp(commands, '(^| )-c( |$)')));
  links = commands(~cellfun(@isempty, regexp(commands, '(^| )-shared( |$)')));
  assert(~isempty(compiles) && ~isempty(links), ['no compile or no link logged:' char(10) strjoin(commands, char(10))]);
  for c = compiles
    missing = setdiff([flags, threads], regexp(c{1}, '\s+', 'split'));
    assert(isempty(missing), ['compiled without ' strjoin(missing, ' ') ': ' c{1}]);
  end
  for c = links
    missing = setdiff(threads, regexp(c{1}, '\s+', 'split'));
    assert(isempty(missing), ['linked without ' strjoin(missing, ' ') ': ' c{1}]);
  end
end
