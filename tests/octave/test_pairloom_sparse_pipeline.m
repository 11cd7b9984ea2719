function test_pairloom_sparse_pipeline()
  % TEST_PAIRLOOM_SPARSE_PIPELINE  The large-problem pipeline, pairloom_sparse
  % then tavrin_sparse, selects the same matches as the dense path,
  % pairloom then tavrin, on a scene of 120 points and a model made of a
  % rotated, moved and slightly noisy part of it, with many wrong candidates:
  % with threshold 0 (the layout of pairloom's S), with a threshold far
  % below the payoffs within the group, and with a max_dist that cuts the
  % pairs farther apart than the model's extent; from any true match.

  % Scene points from fixed low-discrepancy sequences (no random state).
  k = (1:120)';
  scene = 10 * [mod(k * 0.6180339887, 1), mod(k * 0.4142135624, 1), mod(k * 0.7320508076, 1)];
  picked = 3:4:83;   % 21 scene points
  a = -0.9; b = 0.5;
  Rz = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
  Ry = [cos(b) 0 sin(b); 0 1 0; -sin(b) 0 cos(b)];
  noise = 0.01 * [sin(1:numel(picked)); cos(2 * (1:numel(picked))); sin(3 * (1:numel(picked)))]';
  model = (scene(picked, :) + noise) * (Rz * Ry)' + repmat([-3 5 2], numel(picked), 1);
  nM = numel(picked);

  % Candidates: the true pairs and, for each model point, four wrong scene
  % points, in a fixed shuffled order.
  true_pairs = [picked; 1:nM];
  wrong = [reshape(mod(picked' * [7 11 13 17], 120) + 1, 1, []); repmat(1:nM, 1, 4)];
  wrong = wrong(:, wrong(1, :) ~= repmat(picked, 1, 4));
  candidates = [true_pairs, wrong];
  N = columns(candidates);
  order = mod((0:N - 1) * 37, N) + 1;   % 37 is prime to N, so a permutation
  assert(numel(unique(order)) == N);
  candidates = candidates(:, order);
  is_true = order <= nM;

  DS = pairwise_distances(scene);
  DM = pairwise_distances(model);
  sigma = 2; min_dist = 0;
  evalc('S = pairloom(candidates, DS, DM, sigma, zeros(1, 120), zeros(1, nM), min_dist);');
  [iters, err, pop] = tavrin(S, ones(1, N) / N, 1e-9, 10000);
  dense_selected = find(pop > 0);
  if ~isequal(dense_selected, find(is_true))
    error('test_pairloom_sparse_pipeline:dense', 'tavrin selected %s, expected %s', ...
          mat2str(dense_selected), mat2str(find(is_true)));
  end

  extent = max(DM(:));
  settings = {0, Inf; 1e-6, Inf; 0, 1.1 * extent; 1e-6, 1.1 * extent};
  for s = 1:rows(settings)
    [threshold, max_dist] = settings{s, :};
    [r, c, v, l] = pairloom_sparse(candidates, DS, DM, sigma, min_dist, threshold, max_dist);
    if threshold == 0 && max_dist == Inf && numel(v) ~= nnz(S)
      error('test_pairloom_sparse_pipeline:layout', 'the layout stores %d entries, S has %d nonzeros', ...
            numel(v), nnz(S));
    end
    for start = find(is_true)
      [iters, err, x] = tavrin_sparse(r, c, v, l, N, start, 1e-9, 10000);
      selected = find(x > 0);
      if ~isequal(selected, dense_selected)
        error('test_pairloom_sparse_pipeline:support', ...
              'threshold %g, max_dist %g, from match %d: tavrin_sparse selected %s, tavrin %s (iters %d, err %g)', ...
              threshold, max_dist, start, mat2str(selected), mat2str(dense_selected), iters, err);
      end
    end
    printf('test_pairloom_sparse_pipeline: threshold %g, max_dist %g: %d stored entries of %d, the same %d matches\n', ...
           threshold, max_dist, numel(v), N * N, numel(dense_selected));
  end
end
