#!/usr/bin/env bash
# Installs the Octave package archive into a temporary prefix with pkg,
# loads it, and calls every function and its help as a user would.
set -euo pipefail
archive=$1
octave=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
"$octave" --no-gui --norc --no-history --quiet --eval "
  pkg prefix '$tmp/prefix' '$tmp/prefix';
  pkg local_list '$tmp/local_packages';
  pkg global_list '$tmp/global_packages';
  pkg install -local '$archive';
  pkg load tavrin;
  for f = {'pairloom', 'tavrin', 'tavrin_sparse'}
    w = which(f{1});
    assert(numel(w) > 4 && strcmp(w(end-3:end), '.mex'), [f{1} ' resolves to ' w]);
  end
  [iters, err, pop] = tavrin([0 1; 1 0], [0.75 0.25], 1e-6, 10);
  assert(isequal([iters err pop], [1 0 0.5 0.5]));
  DS = [0 1 2; 1 0 4; 2 4 0]; DM = [0 1.5 2; 1.5 0 3; 2 3 0];
  evalc('S = pairloom([1 2 3; 1 2 3], DS, DM, 0.5, zeros(1, 3), zeros(1, 3), 0);');
  assert(S(1, 3) == 1 && S(3, 1) == 1 && S(1, 1) == 0);
  [r, c, v, l] = sparse_payoff_layout([0 1 2; 1 0 3; 2 3 0]);
  [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 2, 1e-6, 100);
  assert(isequal(x, [0 0.5 0.5]) && iters == 1 && energy == 1.5);
  for f = {'pairloom', 'tavrin', 'tavrin_sparse', 'sparse_payoff_layout'}
    text = evalc(['help ' f{1}]);
    assert(~isempty(strfind(text, upper(f{1}))), ['no help for ' f{1}]);
  end
  pkg unload tavrin;
  disp('package: installed, loaded and called');
"
