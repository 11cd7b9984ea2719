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

  refinement_table(P, Q, M, R);
  symmetric_rivals();
  bad_calls_under_own_name();
  geometry_faults();
end

function refinement_table(P, Q, M, R0)
  % The final refinement: off with candidates unless asked, on from the
  % points alone; where it runs, the pose before it and its fit are given,
  % and the pose kept is no farther from the truth than the one before.
  rand('seed', 5);  randn('seed', 5);
  u = 2 * rand(6000, 2) - 1;
  z = @(w) 0.3 * sin(3 * w(:, 1) + 1) .* cos(2 * w(:, 2) + 0.5) + 0.2 * w(:, 1) .^ 2;   % no symmetry
  S = [u, z(u)] + 0.002 * randn(6000, 3);
  v = 2 * rand(5000, 2) - 1;  v = v(v(:, 1) > -0.3, :);
  a = 0.5;  R1 = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
  T = [v, z(v)] * R1' + 0.002 * randn(rows(v), 3);
  cases = {
    % label                  scene, model, arguments          refinement runs   truth
    'candidates'             P, Q, {M},                       false,            R0
    'candidates, Refine'     P, Q, {M, 'Refine', true},       true,             R0
    'points alone'           S, T, {},                        true,             R1
    'points alone, no Refine' S, T, {'Refine', false},        false,            R1
  };
  angle = @(A, B) acosd(min(1, (trace(A * B) - 1) / 2));   % of A against the truth B' (B maps P to Q)
  for k = 1:rows(cases)
    [label, X, Y, args, runs, truth] = cases{k, :};
    r = tavrin_match(X, Y, args{:});
    assert(strcmp(r.status, 'ok'), sprintf('%s: status %s', label, r.status));
    assert(islogical(r.refined) && isfield(r.timings, 'refine'), [label ': no refined or timings.refine']);
    if ~runs
      assert(~r.refined && isempty(r.R_before) && isempty(r.t_before) && isnan(r.fitness_before) && ...
             r.timings.refine == 0, [label ': a refinement that was not asked for']);
      continue
    end
    assert(isequal(size(r.R_before), [3 3]) && numel(r.t_before) == 3 && r.fitness_before > 0 && ...
           r.inlier_rmse_before > 0, [label ': no pose before the refinement']);
    before = angle(r.R_before, truth);  after = angle(r.R, truth);
    assert(after <= before + 0.01, sprintf('%s: the refinement worsened the pose, %g to %g degrees', label, ...
                                           before, after));
    if ~r.refined
      assert(isequal(r.R, r.R_before) && isequal(r.t, r.t_before), [label ': not kept, yet the pose moved']);
    end
    printf('test_match: %s: %.3g degrees before the refinement, %.3g after (kept %d)\n', label, before, ...
           after, r.refined);
  end
  expect_error(@() tavrin_match(P, Q, M, 'Refine', 2), 'tavrin_match:invalidOption');
end

function symmetric_rivals()
  % A scene symmetric under a half turn about z, the model all of it
  % moved; even model samples name their own scene sample, odd ones its
  % mirror: weak, and the rivals hold both poses, each fitting every sample.
  warning('off', 'tavrin_match:weak', 'local');
  rand('seed', 2);
  half = (rand(150, 3) - 0.5) .* repmat([1 1 0.3], 150, 1);
  P = [half; half .* repmat([-1 -1 1], 150, 1)];
  a = 0.6;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
  Q = (P - repmat([0.2 0.1 -0.2], 300, 1)) * R;
  m = 0:299;
  M = [m + 1 + 150 * mod(m, 2) .* (1 - 2 * (m >= 150)); m + 1];
  r = tavrin_match(P, Q, M);
  assert(strcmp(r.status, 'weak') && isempty(r.selected), 'symmetric: status %s', r.status);
  assert(isstruct(r.rivals) && numel(r.rivals) >= 2, 'symmetric: fewer than two rivals');
  assert(isequal(fieldnames(r.rivals)', {'R', 't', 'fitness', 'inlier_rmse', 'matches'}), 'symmetric: rival fields');
  turn = diag([-1 -1 1]);
  off = @(A, B) acosd(max(-1, min(1, (trace(A' * B) - 1) / 2)));
  e = [off(r.rivals(1).R, R), off(r.rivals(1).R, turn * R); off(r.rivals(2).R, R), off(r.rivals(2).R, turn * R)];
  assert(min(e(1, :)) < 0.01 && min(e(2, :)) < 0.01 && xor(e(1, 1) < e(1, 2), e(2, 1) < e(2, 2)), ...
         'symmetric: the rivals are not the two poses');
  assert(all([r.rivals(1:2).fitness] > 0.99) && all([r.rivals(1:2).matches] == 150), 'symmetric: rival fits');
end

function bad_calls_under_own_name()
  % Every bad call ends under the identifier of the function called, also
  % where the fault is found by a plug-in it calls.
  rand('seed', 1);
  P = rand(60, 3);  Q = P(1:40, :) + 1;  M = [1:40, 41:60; 1:40, 1:20];
  DS = pairwise_distances(P);  DM = pairwise_distances(Q);
  S = blkdiag(ones(3) - eye(3), 0);
  warning('off', 'tavrin:nonFinitePayoff', 'local');
  cases = {
    @() tavrin_match(P, Q, 'Voxel', -1),                              'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'Sigma'),                               'tavrin_match:usage'
    @() tavrin_match([], [], M),                                      'tavrin_match:usage'
    @() tavrin_match(P, Q, M, 'Sigm', 1),                             'tavrin_match:unknownOption'
    @() tavrin_match(P, Q, M, 3, 1),                                  'tavrin_match:unknownOption'
    @() tavrin_match([P(1:59, :); NaN 0 0], Q, M),                    'tavrin_match:invalidP'
    @() tavrin_match(P, sparse(Q), M),                                'tavrin_match:invalidQ'
    @() tavrin_match(P, Q(:, 1:2), M),                                'tavrin_match:invalidQ'
    @() tavrin_match([], [], M, 'DS', single(DS), 'DM', DM),          'tavrin_match:invalidDS'
    @() tavrin_match([], [], M, 'DS', DS, 'DM', -DM),                 'tavrin_match:invalidDM'
    @() tavrin_match(P, Q, M, 'DS', DS(1:59, 1:59), 'DM', DM),        'tavrin_match:invalidDS'
    @() tavrin_match(P, Q, [1.5; 1]),                                 'tavrin_match:invalidCandidates'
    @() tavrin_match(P, Q, M(:)'),                                    'tavrin_match:invalidCandidates'
    @() tavrin_match(P, Q, [61; 1]),                                  'tavrin_match:sceneSample'
    @() tavrin_match(P, Q, sparse([1; 41])),                          'tavrin_match:modelSample'
    @() tavrin_match(ones(5, 3), ones(5, 3), [1; 1]),                 'tavrin_match:noSpread'
    @() tavrin_match([], [], M, 'DS', DS, 'DM', DM, 'Rigid', true),   'tavrin_match:noPoints'
    @() tavrin_match(P, Q, M, 'Sigma', -1),                           'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'Sigma', int32([1 2])),                 'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'MinDist', single(NaN)),                'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'Threshold', int8(-1)),                 'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'MaxDist', 0),                          'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'Toll', NaN),                           'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'MaxIters', 0.5),                       'tavrin_match:invalidOption'
    @() tavrin_match(P, Q, M, 'Layout', 'csc'),                       'tavrin_match:invalidOption'
    @() tavrin_groups(),                                              'tavrin_groups:usage'
    @() tavrin_groups(int32(0), int32(0), 1),                         'tavrin_groups:usage'
    @() tavrin_groups(single(S)),                                     'tavrin_groups:invalidS'
    @() tavrin_groups(@() int32(S)),                                  'tavrin_groups:invalidS'
    @() tavrin_groups(S, 'Candidates', [1 2; 1 2]),                   'tavrin_groups:invalidCandidates'
    @() tavrin_groups(S, 'Starts', 0),                                'tavrin_groups:invalidOption'
    @() tavrin_groups(S, 'Group', 2),                                 'tavrin_groups:unknownOption'
    @() tavrin_groups([0 NaN; NaN 0]),                                'tavrin_groups:nonFinite'
    @() tavrin_groups(int32([0 2]), int32([1 0]), [1 1], int32([1 0])), 'tavrin_groups:invalidLayout'
    % Entries outside every column's run: tavrin_sparse finds them.
    @() tavrin_groups(int32([0 0]), int32([0 0]), [1 1], int32(1)),   'tavrin_groups:ungroupedEntries'
    @() tavrin_groups(int32([0 1 0]), int32([0 1 0]), [1 1 1], int32([0 3])), 'tavrin_groups:ungroupedEntries'
  };
  for k = 1:rows(cases)
    expect_error(cases{k, 1}, cases{k, 2});
  end

  % Numbers of other classes, and sparse or integer candidates and points,
  % are taken by value: the same selection as with doubles.
  warning('off', 'tavrin_match:weak', 'local');
  r = tavrin_match(P, Q, M, 'Sigma', 40, 'MinDist', 0.125, 'Layout', 'sparse', 'Threshold', 0, 'MaxDist', 4);
  variants = {
    {P, Q, M, 'Sigma', int32(40), 'MinDist', single(0.125), 'Layout', 'sparse', 'Threshold', int8(0), 'MaxDist', uint16(4)}
    {P, Q, sparse(M), 'Sigma', single(40), 'MinDist', 0.125, 'Layout', 'sparse', 'Threshold', 0, 'MaxDist', 4}
    {P, Q, int32(M), 'Sigma', 40, 'MinDist', 0.125, 'Layout', 'sparse', 'Threshold', 0, 'MaxDist', int32(4)}
  };
  for k = 1:numel(variants)
    s = tavrin_match(variants{k}{:});
    assert(isequal(s.selected, r.selected) && isequal(s.groups, r.groups) && isequal(s.params, r.params), ...
           'option classes, variant %d: another result', k);
  end
  r = tavrin_match(P, Q, M, 'Spacing', 0.25, 'Layout', 'dense');
  s = tavrin_match(P, Q, M, 'Spacing', single(0.25), 'Layout', 'dense');
  assert(isequal(s.selected, r.selected) && isequal(s.params, r.params), 'single Spacing: another result');
  X = round(100 * P);  Y = round(100 * Q);
  r = tavrin_match(X, Y, M);
  s = tavrin_match(int16(X), int32(Y), M);
  assert(isequal(s.selected, r.selected) && isequal(s.R, r.R) && isequal(s.t, r.t), 'integer points: another result');
end

function geometry_faults()
  % Inputs that once crashed the host, gave a wrong status or moved the
  % automatic scale: points of 4 and 7 coordinates without a pose; lines,
  % near-lines, planes and near-planes; stray points, outliers, duplicates
  % and near-duplicates; coordinates beyond the range squared distances
  % hold; the neighbours' limit.
  warning('off', 'tavrin_match:degenerate', 'local');
  warning('off', 'tavrin_match:weak', 'local');
  warning('off', 'tavrin_match:none', 'local');
  rand('seed', 3);
  for d = [4 7]
    P = rand(200, d);
    for spacing = {{}, {'Spacing', 0.1}}
      r = tavrin_match(P, P, [1:200; 1:200], 'Rigid', false, spacing{1}{:});
      assert(strcmp(r.status, 'ok') && numel(r.selected) > 0, '%d coordinates: status %s', d, r.status);
    end
  end

  % A rigid pose needs model samples off a line: a plane determines it.
  t = rand(300, 1);  s = rand(300, 1) - 0.5;  z = rand(300, 1) - 0.5;
  along = [1 2 3] / norm([1 2 3]);  across = [2 -1 0] / norm([2 -1 0]);  third = cross(along, across);
  a = 0.4;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
  shapes = {
    'line',               t * [1 2 3],                                  'degenerate'
    'line far away',      t * [1 2 3] + 1e6,                            'degenerate'
    'near-line 1e-9',     t * along + 1e-9 * s * across,                'degenerate'
    'near-line 1e-3',     t * along + 1e-3 * s * across,                'ok'
    'plane',              t * along + s * across,                       'ok'
    'near-plane 1e-9',    t * along + s * across + 1e-9 * z * third,    'ok'
    'solid',              t * along + s * across + z * third,           'ok'
  };
  for k = 1:rows(shapes)
    Q = shapes{k, 2};
    r = tavrin_match(Q * R' + [1 2 3], Q, [1:300; 1:300]);
    assert(strcmp(r.status, shapes{k, 3}), '%s: status %s, not %s', shapes{k, 1}, r.status, shapes{k, 3});
    if strcmp(shapes{k, 3}, 'ok') && ~strncmp(shapes{k, 1}, 'near-line', 9)
      assert(norm(r.R - R, 'fro') < 1e-9, '%s: rotation off by %g', shapes{k, 1}, norm(r.R - R, 'fro'));
    end
  end
  t = rand(2000, 1);  P = t * [1 2 3];
  r = tavrin_match(P, P + 0.5);
  assert(strcmp(r.status, 'degenerate'), 'collinear points alone: status %s', r.status);

  % The automatic scale of two samplings of a bumpy sheet, the model turned:
  % strays, outliers, duplicates and near-duplicates in the scene leave
  % its voxel within the keypoints' tolerance and the pose found.
  rand('seed', 7);
  bumpy = @(u) [u, 0.3 * sin(3 * u(:, 1)) .* cos(2 * u(:, 2)) + 0.1 * sin(7 * u(:, 2))];
  S = bumpy(4 * rand(8000, 2) - 2);
  Q = (bumpy(4 * rand(8000, 2) - 2) - [0.3 -0.2 0.1]) * R;
  clean = tavrin_match(S, Q);
  assert(strcmp(clean.status, 'ok'), 'clean sheet: status %s', clean.status);
  scenes = {
    'a stray point 1e3 away',          [S; 1000 0 0]
    'a stray point 1e6 away',          [S; 0 1e6 0]
    '1 % outliers in a box 20 times the sheet', [S; (rand(80, 3) - 0.5) * 80]
    'every point twice',               [S; S]
    'every point with a twin 1e-9 away', [S; S + [1e-9 0 0]]
  };
  for k = 1:rows(scenes)
    r = tavrin_match(scenes{k, 2}, Q);
    change = r.keypoints.voxel / clean.keypoints.voxel - 1;
    assert(strcmp(r.status, 'ok'), '%s: status %s (%s)', scenes{k, 1}, r.status, r.message);
    assert(abs(change) < 0.1, '%s: voxel %g, not about %g', scenes{k, 1}, r.keypoints.voxel, clean.keypoints.voxel);
    assert(norm(r.R - R, 'fro') < 0.02, '%s: rotation off by %g', scenes{k, 1}, norm(r.R - R, 'fro'));
  end

  % Coordinates squared distances do not hold are refused at once.
  P = rand(50, 3);
  for f = [1e-154 1e-160 1e160 1e200]
    tic;
    expect_error(@() tavrin_match(f * P, f * P), 'tavrin_match:outOfRange');
    expect_error(@() tavrin_match(f * P, f * P, [1:50; 1:50]), 'tavrin_match:outOfRange');
    assert(toc < 1, 'coordinates times %g: refused after %.1f s', f, toc);
  end
  for f = [1e-150 1e150]
    r = tavrin_match(f * P, f * P, [1:50; 1:50]);
    assert(strcmp(r.status, 'ok'), 'coordinates times %g: status %s', f, r.status);
  end
  try
    tavrin_match(1e160 * P, P);
  catch err
    assert(~isempty(strfind(err.message, 'within 1e-153 to 1e153')), 'range message: %s', err.message);
  end

  % Neighbours out of range on either side: one rule, in one wording.
  for v = [0 1e6]
    try
      tavrin_match(P, P, 'Neighbours', v);
      error('test_match:neighbours', 'Neighbours %g accepted', v);
    catch err
      assert(strcmp(err.message, 'tavrin_match: Neighbours must be a whole number from 1 to 1024.'), err.message);
    end
  end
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
