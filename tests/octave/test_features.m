function test_features()
  % TEST_FEATURES  The descriptors and keypoints: the tests inside each
  % function file, its help, and descriptors that find a moved, noisy,
  % partial copy of a bumpy sheet through its downsampled keypoints.
  names = struct( ...
    'tavrin_features', {{'P', 'Radius', 'NormalRadius', 'MaxNeighbours', 'NormalNeighbours', 'Normals', ...
                         'Keys', 'F', 'N', 'noSpacing', 'keyOutOfRange', 'transposedPoints'}}, ...
    'tavrin_downsample', {{'P', 'voxel', 'K', 'owner', 'nearest', 'transposedPoints', 'invalidVoxel'}});
  for f = fieldnames(names)'
    name = f{1};
    [passed, total] = test(name, 'quiet');
    if total == 0 || passed ~= total
      error('test_features:embedded', '%s: %d of %d of its own tests passed', name, passed, total);
    end
    text = get_help_text(name);
    assert(strncmp(strtrim(text), upper(name), numel(name)), [name ': no title line']);
    assert(~isempty(regexpi(text, 'example')), [name ': no example']);
    assert(~isempty(regexpi(text, 'see also')), [name ': no see also']);
    for arg = names.(name)
      assert(~isempty(regexp(text, ['\<' arg{1} '\>'], 'once')), [name ': help does not name ' arg{1}]);
    end
  end

  % A bumpy sheet sampled densely, and a moved, noisy part of it, both
  % thinned to the samples nearest their voxel keypoints: the descriptors'
  % nearest neighbours hold enough right matches for tavrin_match.
  rand('seed', 3);  randn('seed', 3);
  xy = 2 * rand(12000, 2) - 1;
  z = 0.4 * exp(-sum((xy - [0.3 0.2]) .^ 2, 2) / 0.18) - 0.3 * exp(-sum((xy + [0.4 -0.5]) .^ 2, 2) / 0.08) ...
      + 0.3 * exp(-sum((xy - [0.1 -0.6]) .^ 2, 2) / 0.12);
  Q = [xy, z];
  part = find(xy(:, 1) > -0.5);
  a = 0.9;  R = [cos(a) 0 sin(a); 0 1 0; -sin(a) 0 cos(a)];
  P = Q(part, :) * R' + [2 -1 3] + 0.001 * randn(numel(part), 3);
  [~, ~, keep_P] = tavrin_downsample(P, 0.04);
  [~, ~, keep_Q] = tavrin_downsample(Q, 0.04);
  FP = tavrin_features(P(keep_P, :));
  FQ = tavrin_features(Q(keep_Q, :));
  M = tavrin_candidates(FP, FQ, 3);
  w = warning('off', 'all');
  result = tavrin_match(P(keep_P, :), Q(keep_Q, :), M);
  warning(w);
  assert(strcmp(result.status, 'ok'), ['status ' result.status]);
  assert(norm(result.R - R) < 0.05, 'rotation off by %g', norm(result.R - R));
  assert(norm(result.t(:) - [2; -1; 3]) < 0.05);
end
