function tavrin_make(outdir)
% TAVRIN_MAKE  Build the toolbox's plug-ins without CMake.
%
%   TAVRIN_MAKE() compiles the plug-ins listed in manifest.txt (pairloom,
%   tavrin, tavrin_sparse, ...) with the host's own compiler driver
%   (MATLAB's MEX, or Octave's mkoctfile --mex) into the folder mex/ beside
%   this file, and copies the help and function files beside them. Each
%   core is compiled once and linked into every plug-in that uses it.
%   TAVRIN_MAKE(OUTDIR) puts them in OUTDIR instead. Then addpath(OUTDIR).
%
%   The results are reproducible bit for bit only when every floating-point
%   operation is rounded on its own: every source is compiled with the
%   flags of manifest.txt, which turn off contraction into fused
%   multiply-adds (-ffp-contract=off for GCC and Clang) and fast-math.
%
%   See also PAIRLOOM, TAVRIN, TAVRIN_SPARSE, SPARSE_PAYOFF_LAYOUT.

  root = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'mex');
  end
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  manifest = read_manifest(fullfile(root, 'manifest.txt'));
  % The manifest's flags, those of the threads the payoff builders split
  % their work over, and the header folders of the packages the cores use.
  flags = strjoin([{'-O2', '-std=c++17'}, manifest.flags, manifest.threads, ...
                   strcat('-I', manifest.includes)], ' ');
  thread_flags = strjoin(manifest.threads, ' ');
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  objdir = tempname();
  mkdir(objdir);
  cleanup = onCleanup(@() remove_folder(objdir));

  % Each library's objects, compiled once.
  objects = struct();
  for k = 1:numel(manifest.libs)
    lib = manifest.libs(k);
    files = cell(1, numel(lib.sources));
    for s = 1:numel(lib.sources)
      [~, base] = fileparts(lib.sources{s});
      files{s} = fullfile(objdir, [lib.name '_' base '.o']);
      compile(in_octave, flags, root, fullfile(root, lib.sources{s}), files{s});
    end
    objects.(lib.name) = files;
  end

  for k = 1:numel(manifest.plugins)
    plugin = manifest.plugins(k);
    fprintf('tavrin_make: building %s\n', plugin.name);
    linked = {};
    for l = 1:numel(plugin.libs)
      linked = [linked, objects.(plugin.libs{l})];
    end
    entry = fullfile(root, plugin.entry);
    if in_octave
      old = getenv('CXXFLAGS');
      old_ld = getenv('LDFLAGS');
      setenv('CXXFLAGS', flags);
      setenv('LDFLAGS', strtrim([old_ld ' ' thread_flags]));
      [output, status] = mkoctfile('--mex', ['-I' root], '-o', fullfile(outdir, [plugin.name '.mex']), ...
                                   entry, linked{:});
      setenv('CXXFLAGS', old);
      setenv('LDFLAGS', old_ld);
      if status ~= 0
        error('tavrin_make:buildFailed', 'tavrin_make: building %s failed:\n%s', plugin.name, output);
      end
    else
      % libut: utIsInterruptPending, which lets Ctrl-C stop a long run.
      mex('-compatibleArrayDims', ['CXXFLAGS=$CXXFLAGS ' flags], ['-I' root], ...
          '-outdir', outdir, '-output', plugin.name, entry, linked{:}, '-lut');
    end
  end

  % In Octave, the plug-ins the manifest lists on its oct lines again as
  % Octave-native plug-ins (NAME.oct, which Octave takes before NAME.mex):
  % they hand their results over without a copy. Octave reads no help file
  % beside a .oct, so each gets the help text of its .m file built in.
  if in_octave
    for k = 1:numel(manifest.oct)
      name = manifest.oct{k};
      plugin = manifest.plugins(strcmp({manifest.plugins.name}, name));
      fprintf('tavrin_make: building %s (Octave-native)\n', name);
      linked = {};
      for l = 1:numel(plugin.libs)
        linked = [linked, objects.(plugin.libs{l})];
      end
      helpdir = fullfile(objdir, 'oct', name);
      mkdir(helpdir);
      help_file = manifest.mfiles{~cellfun(@isempty, regexp(manifest.mfiles, ['(^|/)' name '\.m$']))};
      write_help_header(fullfile(root, help_file), fullfile(helpdir, 'oct_help.h'));
      old = getenv('CXXFLAGS');
      old_ld = getenv('LDFLAGS');
      setenv('CXXFLAGS', flags);
      setenv('LDFLAGS', strtrim([old_ld ' ' thread_flags]));
      [output, status] = mkoctfile(['-I' root], ['-I' helpdir], '-DTAVRIN_OCTAVE_NATIVE', ...
                                   ['-DTAVRIN_OCT_NAME=' name], '-o', fullfile(outdir, [name '.oct']), ...
                                   fullfile(root, 'host', 'octave', 'oct_entry.cpp'), ...
                                   fullfile(root, 'host', 'octave', 'octave_host.cpp'), ...
                                   fullfile(root, plugin.entry), linked{:});
      setenv('CXXFLAGS', old);
      setenv('LDFLAGS', old_ld);
      if status ~= 0
        error('tavrin_make:buildFailed', 'tavrin_make: building %s.oct failed:\n%s', name, output);
      end
    end
  end

  for k = 1:numel(manifest.mfiles)
    target = outdir;
    if ~isempty(regexp(manifest.mfiles{k}, '(^|/)private/', 'once'))
      target = fullfile(outdir, 'private');  % callable from the files beside it only
      if ~exist(target, 'dir'), mkdir(target); end
    end
    copyfile(fullfile(root, manifest.mfiles{k}), target);
  end
  fprintf('tavrin_make: the plug-ins are in %s\n', outdir);
end

function compile(in_octave, flags, root, source, object)
  % Compiles one core source into object.
  if in_octave
    old = getenv('CXXFLAGS');
    setenv('CXXFLAGS', flags);
    [output, status] = mkoctfile('-c', ['-I' root], '-o', object, source);
    setenv('CXXFLAGS', old);
    if status ~= 0
      error('tavrin_make:buildFailed', 'tavrin_make: compiling %s failed:\n%s', source, output);
    end
  else
    [folder, base] = fileparts(object);
    mex('-c', '-compatibleArrayDims', ['CXXFLAGS=$CXXFLAGS ' flags], ['-I' root], ...
        '-outdir', folder, source);
    [~, name] = fileparts(source);
    movefile(fullfile(folder, [name '.o']), object);
  end
end

function manifest = read_manifest(file)
  % The libraries, plug-ins, function files and flags listed in manifest.txt.
  text = fileread(file);
  lines = regexp(text, '\r?\n', 'split');
  manifest.libs = struct('name', {}, 'sources', {});
  manifest.plugins = struct('name', {}, 'entry', {}, 'libs', {});
  manifest.mfiles = {};
  manifest.oct = {};
  manifest.flags = {};
  manifest.threads = {};
  manifest.includes = {};
  for k = 1:numel(lines)
    words = regexp(strtrim(lines{k}), '\s+', 'split');
    if isempty(words{1}) || words{1}(1) == '#'
      continue;
    end
    switch words{1}
      case 'lib'
        at = find(strcmp(words, 'uses'), 1);
        if isempty(at), at = numel(words) + 1; end
        manifest.libs(end + 1) = struct('name', words{2}, 'sources', {words(3:at - 1)});
      case 'mex'
        manifest.plugins(end + 1) = struct('name', words{2}, 'entry', words{3}, 'libs', {words(4:end)});
      case 'm'
        manifest.mfiles{end + 1} = words{2};
      case 'oct'
        manifest.oct = [manifest.oct, words(2:end)];
      case 'flags'
        manifest.flags = [manifest.flags, words(2:end)];
      case 'threads'
        manifest.threads = [manifest.threads, words(2:end)];
      case 'includes'
        manifest.includes = [manifest.includes, words(2:end)];
    end
  end
  if isempty(manifest.flags)
    error('tavrin_make:manifest', 'tavrin_make: manifest.txt has no flags line');
  end
end

function write_help_header(mfile, header)
  % The C++ header defining TAVRIN_OCT_HELP, the help text of mfile: its
  % first block of comment lines, each without its leading %.
  lines = regexp(fileread(mfile), '\r?\n', 'split');
  first = find(strncmp(lines, '%', 1), 1);
  last = first;
  while last < numel(lines) && strncmp(lines{last + 1}, '%', 1)
    last = last + 1;
  end
  fid = fopen(header, 'w');
  fprintf(fid, '#define TAVRIN_OCT_HELP \\\n');
  for k = first:last
    text = strrep(strrep(lines{k}(2:end), '\', '\\'), '"', '\"');
    fprintf(fid, '    "%s\\n" \\\n', text);
  end
  fprintf(fid, '    ""\n');
  fclose(fid);
end

function remove_folder(folder)
  if exist(folder, 'dir')
    if exist('confirm_recursive_rmdir')  % Octave asks before removing a tree
      confirm_recursive_rmdir(false);
    end
    rmdir(folder, 's');
  end
end
