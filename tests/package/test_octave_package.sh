#!/usr/bin/env bash
# Installs the Octave package archive into a temporary prefix with pkg,
# loads it, and calls every function and its help as a user would; then
# the package's conventions: pkg describe, test NAME and demo NAME for
# every function, the folder index (help Contents) and the examples in
# doc/. The install compiles through a compiler that logs its command
# lines: every compile has the flags of the manifest (its third argument),
# every link its thread flags. Last, builds that cannot work end with one
# line saying why.
set -euo pipefail
archive=$1
octave=$2
manifest=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mkdir "$tmp/unpacked" && tar xzf "$archive" -C "$tmp/unpacked"
cat > "$tmp/cxx" <<LOGGING
#!/bin/sh
printf '%s\\n' "\$*" >> '$tmp/commands.log'
exec $(mkoctfile -p CXX) "\$@"
LOGGING
chmod +x "$tmp/cxx"
CXX=$tmp/cxx "$octave" --no-gui --norc --no-history --quiet --eval "
  pkg prefix '$tmp/prefix' '$tmp/prefix';
  pkg local_list '$tmp/local_packages';
  pkg global_list '$tmp/global_packages';
  pkg install -local '$archive';
  pkg load tavrin;
  % The payoff builders are also built Octave-native (.oct), which Octave
  % takes before the .mex beside it.
  plugins = {'pairloom', '.oct'; 'pairloom_sparse', '.oct'; 'tavrin', '.mex'; 'tavrin_sparse', '.mex'};
  for k = 1:rows(plugins)
    w = which(plugins{k, 1});
    assert(numel(w) > 4 && strcmp(w(end-3:end), plugins{k, 2}), [plugins{k, 1} ' resolves to ' w]);
    assert(exist([w(1:end-4) '.mex'], 'file') ~= 0, ['no ' plugins{k, 1} '.mex beside ' w]);
  end
  [iters, err, pop] = tavrin([0 1; 1 0], [0.75 0.25], 1e-6, 10);
  assert(isequal([iters err pop], [1 0 0.5 0.5]));
  DS = [0 1 2; 1 0 4; 2 4 0]; DM = [0 1.5 2; 1.5 0 3; 2 3 0];
  evalc('S = pairloom([1 2 3; 1 2 3], DS, DM, 0.5, zeros(1, 3), zeros(1, 3), 0);');
  assert(S(1, 3) == 1 && S(3, 1) == 1 && S(1, 1) == 0);
  [r, c, v, l] = sparse_payoff_layout([0 1 2; 1 0 3; 2 3 0]);
  [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 2, 1e-6, 100);
  assert(isequal(x, [0 0.5 0.5]) && iters == 1 && energy == 1.5);
  [r2, c2, v2, l2] = sparse_payoff_layout(S);
  [r, c, v, l] = pairloom_sparse([1 2 3; 1 2 3], DS, DM, 0.5, 0);
  assert(isequal({r, c, l}, {r2, c2, l2}) && isequal(num2hex(v), num2hex(v2)));
  for f = {'pairloom', 'pairloom_sparse', 'tavrin', 'tavrin_sparse', 'sparse_payoff_layout'}
    text = evalc(['help ' f{1}]);
    assert(~isempty(strfind(text, upper(f{1}))), ['no help for ' f{1}]);
  end
  pkg unload tavrin;
  disp('package: installed, loaded and called');

  % pkg describe: the description, its dependency and the functions.
  text = evalc('pkg describe -verbose tavrin');
  for want = {'Package name:', 'tavrin', 'Depends on:', 'octave >= ', 'pairloom', 'tavrin_sparse', ...
              'sparse_payoff_layout'}
    assert(~isempty(strfind(text, want{1})), ['pkg describe -verbose lacks ' want{1} ':' char(10) text]);
  end
  pkg load tavrin;
  % Every function the package installs (its inst/ files, the folder index
  % aside) is in pkg describe's list, and has tests and a demo that run
  % from the installed files (the plug-ins' help files sit beside them in
  % the architecture folder).
  [~, names] = cellfun(@fileparts, glob('$tmp/unpacked/tavrin/inst/*.m'), 'UniformOutput', false);
  names = setdiff(names, {'Contents'});
  assert(numel(names) >= 4, 'the package installs fewer than four functions');
  provided = pkg('describe', 'tavrin'){1}.provides;
  provided = [cellfun(@(p) p.functions, provided, 'UniformOutput', false){:}];
  missing = setdiff(names, provided);
  assert(isempty(missing), ['INDEX does not list ' strjoin(missing, ', ')]);
  for f = names(:).'
    [passed, total] = test(f{1}, 'quiet');
    assert(total > 0 && passed == total, sprintf('test %s: %d of %d passed', f{1}, passed, total));
    text = evalc(['demo ' f{1}]);
    assert(~isempty(strfind(text, [f{1} ' example 1:'])) && isempty(strfind(text, 'failed')), ...
           ['demo ' f{1} ':' char(10) text]);
    printf('package: test %s: %d of %d passed; demo %s ran\n', f{1}, passed, total, f{1});
  end
  % The folder index and the examples.
  text = evalc('help Contents');
  for want = {'tavrin: consistent matches', 'pairloom', 'tavrin_sparse', 'sparse_payoff_layout'}
    assert(~isempty(strfind(text, want{1})), ['help Contents lacks ' want{1} ':' char(10) text]);
  end
  dir = pkg('list', 'tavrin'){1}.dir;
  assert(exist(fullfile(dir, 'doc', 'examples', 'demo_matching.m'), 'file') == 2, 'no doc/examples/demo_matching.m');
  % What the package installs, what pkg describe lists and what help
  % Contents lists are the same functions: every .m, .mex and .oct file of
  % the installed folders (the plug-ins and their help files in the
  % architecture folder), the index and private helpers aside.
  archdir = pkg('list', 'tavrin'){1}.archprefix;
  files = [glob(fullfile(dir, '*.m')); glob(fullfile(archdir, '*', '*.m')); ...
           glob(fullfile(archdir, '*', '*.mex')); glob(fullfile(archdir, '*', '*.oct'))];
  files = files(cellfun(@isempty, strfind(files, [filesep() 'private' filesep()])));   % the private helpers
  [~, installed] = cellfun(@fileparts, files, 'UniformOutput', false);
  installed = setdiff(unique(installed), {'Contents'});
  listed = regexp(fileread(fullfile(dir, 'Contents.m')), '^%\s+(\w+)\s+- ', 'tokens', 'lineanchors');
  listed = unique([listed{:}]);
  for check = {provided, 'pkg describe (INDEX)'; listed, 'help Contents'}.'
    unlisted = setdiff(installed, check{1});
    absent = setdiff(check{1}, installed);
    assert(isempty(unlisted), [check{2} ' does not list the installed ' strjoin(unlisted, ', ')]);
    assert(isempty(absent), [check{2} ' lists ' strjoin(absent, ', ') ', which the package does not install']);
  end
  % The demo is on the path once the package is loaded.
  assert(~isempty(which('demo_matching')), 'which demo_matching finds nothing after pkg load tavrin');
  printf('package: %d installed functions, each in pkg describe and help Contents\n', numel(installed));
  pkg unload tavrin;
  disp('package: pkg describe, test, demo, help Contents and doc/examples');
"

# has_words LINE WORD...: every WORD is a word of LINE.
has_words() {
  local line=" $1 " word
  shift
  for word in "$@"; do
    case "$line" in *" $word "*) ;; *) return 1 ;; esac
  done
}
flags=$(sed -n 's/^flags //p' "$manifest")
threads=$(sed -n 's/^threads //p' "$manifest")
[ -n "$flags" ] && [ -n "$threads" ] || { echo "package: $manifest has no flags or threads line"; exit 1; }
compiles=0
links=0
while IFS= read -r line; do
  if has_words "$line" -c; then
    # shellcheck disable=SC2086
    has_words "$line" $flags $threads || { echo "package: compiled without the flags $flags $threads: $line"; exit 1; }
    compiles=$((compiles + 1))
  elif has_words "$line" -shared; then
    # shellcheck disable=SC2086
    has_words "$line" $threads || { echo "package: linked without $threads: $line"; exit 1; }
    links=$((links + 1))
  fi
done < "$tmp/commands.log"
[ "$compiles" -gt 0 ] && [ "$links" -gt 0 ] || { echo "package: no compile or no link logged"; exit 1; }
echo "package: every compile has the flags $flags $threads, every link $threads"

# Builds that cannot work: one line says why, not a wall of make output.
# A compiler that is not there, through pkg install (mkoctfile takes CXX
# from the environment):
set +e
failed=$(cd "$tmp" && CXX=tavrin-no-such-compiler "$octave" --no-gui --norc --no-history --quiet --eval "
  pkg prefix '$tmp/prefix2' '$tmp/prefix2';
  pkg local_list '$tmp/local_packages2';
  pkg global_list '$tmp/global_packages2';
  pkg install -local '$archive';" 2>&1)
status=$?
set -e
expect_one_line() {  # expect_one_line WHAT OUTPUT PATTERN
  local lines
  lines=$(printf '%s\n' "$2" | grep -c 'tavrin: ' || true)
  if ! printf '%s\n' "$2" | grep -q "$3" || [ "$lines" -ne 1 ] || printf '%s\n' "$2" | grep -q -- ' -c \| -o '; then
    echo "package: $1: expected one line matching '$3', got:"
    printf '%s\n' "$2"
    exit 1
  fi
  echo "package: $1: $(printf '%s\n' "$2" | grep 'tavrin: ' | sed 's/^Makefile:[0-9]*: \*\*\* //')"
}
[ "$status" -ne 0 ] || { echo "package: pkg install without a compiler succeeded"; exit 1; }
expect_one_line "no compiler" "$failed" 'tavrin: cannot build the plug-ins: the C++ compiler "tavrin-no-such-compiler"'
# The Makefile alone: mkoctfile that does not run, Octave headers that are
# not there, and a source that does not compile.
src=$tmp/unpacked/tavrin/src
out=$(make -C "$src" MKOCTFILE=false 2>&1) && { echo "package: make with MKOCTFILE=false succeeded"; exit 1; }
expect_one_line "no mkoctfile" "$out" "tavrin: cannot build the plug-ins: Octave's mkoctfile (\"false\") is missing"
cat > "$tmp/fake-mkoctfile" <<'FAKE'
#!/bin/sh
# mkoctfile of an Octave without its development files: no headers.
case "$2" in OCTINCLUDEDIR) echo /nonexistent/octave ;; CXX) echo sh ;; esac
FAKE
chmod +x "$tmp/fake-mkoctfile"
out=$(make -C "$src" MKOCTFILE="$tmp/fake-mkoctfile" 2>&1) && { echo "package: make without headers succeeded"; exit 1; }
expect_one_line "no headers" "$out" "tavrin: cannot build the plug-ins: Octave's mex.h is missing from /nonexistent/octave"
echo '#error this line stands for a compile error' >> "$src/toolbox/tavrin_mex.cpp"
out=$(make -C "$src" MKOCTFILE="$(command -v mkoctfile)" tavrin.mex 2>&1) && { echo "package: a broken source built"; exit 1; }
expect_one_line "compile error" "$out" 'tavrin: building tavrin.mex failed: toolbox/tavrin_mex.cpp:[0-9]*:[0-9]*: error: #error this line stands for a compile error'
echo "package: failed builds say why in one line"
