function test_match()
  % TEST_MATCH  The matching layer: the tests inside each function file,
  % its help, and the pipeline from descriptors to a pose on a noisy,
  % partial, moved copy of a surface, dense and sparse, in several units.
  names = struct( ...
    'tavrin_groups', {{'S', 'make_S', 'A_rows', 'A_cols', 'A_vals', 'A_cols_lookup', 'Candidates', ...
                       'MaxGroups', 'MinSize', 'Starts', 'Toll', 'MaxIters', 'Verbose', 'groups', 'info'}}, ...
    'tavrin_match', {{'P', 'Q', 'candidate_matches', 'DS', 'DM', 'Spacing', 'Sigma', 'MinDist', ...
                      'Tolerance', 'Rigid', 'Layout', 'DenseLimit', 'Threshold', 'MaxDist', 'Verbose', ...
                      'result', 'selected', 'status'}}, ...
    'tavrin_candidates', {{'Sdescr', 'Mdescr', 'k', 'Mutual', 'Ratio', 'BlockSize', ...
                           'candidate_matches', 'dist'}});
  for f = fieldnames(names)'
    name = f{1};
    [passed, total] = test(name, 'quiet');
    if total == 0 || passed ~= total
      error('test_match:embedded', '%s: %d of %d of its own tests passed', name, passed, total);
    end
    text = get_help_text(name);
    assert(strncmp(strtrim(text), upper(name), numel(name)), [name ': no title line']);
    assert(~isempty(regexpi(text, 'example')), [name ': no example']);
    assert(~isempty(regexpi(text, 'see also')), [name ': no see also']);
    for arg = names.(name)
      assert(~isempty(regexp(text, ['\<' arg{1} '\>'], 'once')), [name ': help does not name ' arg{1}]);
    end
  end

  % A wavy sheet, and a noisy, moved part of it; candidates from the sorted
  % distances to each sample's nearest neighbours.
  rand('seed', 11);  randn('seed', 11);
  u = 2 * rand(300, 2) - 1;
  P = [u, 0.4 * sin(3 * u(:, 1)) .* cos(2 * u(:, 2))];
  part = find(P(:, 1) + 0.3 * P(:, 2) > -0.2);
  a = -0.8;  R = [1 0 0; 0 cos(a) -sin(a); 0 sin(a) cos(a)];
  Q = P(part, :) * R' + repmat([3 -1 2], numel(part), 1) + 0.003 * randn(numel(part), 3);
  M = tavrin_candidates(near_distances(P), near_distances(Q), 3);
  M = [M, M(:, 1:10)];                                  % ten duplicates
  is_true = part(M(2, :))' == M(1, :);

  dense = tavrin_match(P, Q, M);
  check_selection(dense, is_true, R, 'dense');
  assert(dense.duplicates == 10, 'dense: duplicates not counted');
  sparse = tavrin_match(P, Q, M, 'Layout', 'sparse');
  assert(strcmp(sparse.params.layout, 'sparse'), 'sparse: the dense layout was used');
  check_selection(sparse, is_true, R, 'sparse');
  % The same selection whatever the units.
  for f = [1e-3 1e3]
    scaled = tavrin_match(f * P, f * Q, M);
    assert(isequal(scaled.selected, dense.selected), sprintf('scaled by %g: another selection', f));
  end
  % Quiet unless asked: pairloom's report and the progress lines.
  assert(isempty(evalc('tavrin_match(P, Q, M);')), 'tavrin_match printed without Verbose');
  text = evalc('tavrin_match(P, Q, M, ''Verbose'', true);');
  assert(~isempty(strfind(text, '10 duplicates dropped')) && ~isempty(strfind(text, 'group 1:')), ...
         ['Verbose output lacks its lines:' char(10) text]);
  printf('test_match: %d of %d selected are right, recall %.2f of the right candidates\n', ...
         nnz(is_true(dense.selected)), numel(dense.selected), ...
         nnz(is_true(dense.selected)) / nnz(is_true(1:end - 10)));
end

function check_selection(r, is_true, R, label)
  right = nnz(is_true(r.selected));
  assert(strcmp(r.status, 'ok'), sprintf('%s: status %s (%s)', label, r.status, r.message));
  assert(right >= 0.95 * numel(r.selected), sprintf('%s: %d of %d right', label, right, numel(r.selected)));
  assert(right >= 0.8 * nnz(is_true(1:end - 10)), sprintf('%s: recall %d of %d', label, right, ...
                                                         nnz(is_true(1:end - 10))));
  % P ~ Q * R' + t with Q = P * R0' + t0: the fitted R is R0'.
  assert(norm(r.R - R', 'fro') < 0.01, sprintf('%s: rotation off by %g', label, norm(r.R - R', 'fro')));
end

function d = near_distances(X)
  D = pairwise_distances(X);
  D = sort(D, 2);
  d = D(:, 2:9)';
end
