#!/usr/bin/env bash
# Out of memory in the real host: octave-cli under a limit on its address
# space (ulimit -v) calls pairloom with N = 40000 (S: 12.8 GB) and
# tavrin_sparse with size 1.2e8 (x and the payoff vector: 0.96 GB each, the
# second not fitting beside the first), and tavrin_distances with 20000
# points (D: 3.2 GB; 12000 points, 1.15 GB, fit: the Octave-native plug-in
# hands D over without a copy). Each refused call must end with its
# plug-in's outOfMemory identifier and a message naming the size, pairloom
# after its full six-line report, and Octave must stay usable: the same
# plug-ins work on small calls afterwards.
#
#   out_of_memory_test.sh OCTAVE_CLI MEX_DIR
set -euo pipefail
octave=$1
mexdir=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# 2 GB of address space: Octave itself takes about 0.2 GB.
(
  ulimit -v 2000000
  "$octave" --no-gui --norc --no-history --quiet --eval "
    addpath('$mexdir');
    % 200 scene and 200 model samples on a line; every pair once.
    P = (1:200).'; D = abs(P - P.');
    [a, b] = meshgrid(1:200, 1:200);
    M = [a(:).'; b(:).'];
    try
      evalc('S = pairloom(M, D, D, 0.5, zeros(1, 200), zeros(1, 200), 0);');
      error('oom:none', 'pairloom with N = 40000 returned');
    catch err
    end
    if ~strcmp(err.identifier, 'pairloom:outOfMemory')
      error('oom:id', 'pairloom: identifier \"%s\" (%s)', err.identifier, err.message);
    end
    expected = 'pairloom: out of memory: S needs 12800000000 bytes (40000-by-40000 doubles).';
    if ~strcmp(err.message, expected)
      error('oom:message', 'pairloom: message \"%s\"', err.message);
    end
    printf('oom: %s\n', err.message);
    text = evalc('try, S = pairloom(M, D, D, 0.5, zeros(1, 200), zeros(1, 200), 0); catch, end');
    lines = strsplit(strtrim(text), char(10));
    want = {'40000 candidate matches in total.', '200 scene samples.', '200 model samples.', ...
            'Descriptors have 1 dimensions.', 'Variance: 2.50e-01', 'Minimum distance among matches: 0.000'};
    if ~isequal(lines, want)
      error('oom:report', 'pairloom printed before the error:\n%s', text);
    end
    printf('oom: pairloom printed its six report lines first\n');

    n = 1.2e8;
    lookup = zeros(1, n, 'int32');
    try
      [i, e, x] = tavrin_sparse(zeros(1, 0, 'int32'), int32([]), [], lookup, n, 1, 1e-6, 10);
      error('oom:none', 'tavrin_sparse with size 1.2e8 returned');
    catch err
    end
    expected = 'tavrin_sparse: out of memory: the payoff vector needs 960000000 bytes (1-by-120000000 doubles).';
    if ~strcmp(err.identifier, 'tavrin_sparse:outOfMemory') || ~strcmp(err.message, expected)
      error('oom:sparse', 'tavrin_sparse: \"%s\" (%s)', err.message, err.identifier);
    end
    printf('oom: %s\n', err.message);
    clear lookup

    % tavrin_distances of 12000 points: D (1.15 GB) fits, with no copy
    % made on return; 20000 points (3.2 GB) do not.
    E = tavrin_distances(rand(12000, 3));
    assert(isequal(size(E), [12000 12000]));
    clear E
    P = rand(20000, 3);
    try
      E = tavrin_distances(P);
      error('oom:none', 'tavrin_distances of 20000 points returned');
    catch err
    end
    if ~strcmp(err.identifier, 'tavrin_distances:outOfMemory') || isempty(strfind(err.message, '20000-by-20000'))
      error('oom:distances', 'tavrin_distances: \"%s\" (%s)', err.message, err.identifier);
    end
    printf('oom: %s\n', err.message);
    clear P

    % Still usable.
    evalc('S = pairloom(M(:, 1:100), D, D, 0.5, zeros(1, 200), zeros(1, 200), 0);');
    assert(isequal(size(S), [100 100]));
    [i, e, x] = tavrin_sparse(int32([1 0]), int32([0 1]), [1 1], int32([0 1]), 2, 1, 1e-6, 10);
    assert(i == 1 && isequal(x, [0.5 0.5]));
    printf('oom: the plug-ins work afterwards\n');
  "
) >"$out" 2>&1 || { cat "$out"; echo "out-of-memory test: FAILED"; exit 1; }
grep -v 'ignoring const execution_exception' "$out"
echo "out-of-memory test: passed"
