function test_sparse_pipeline()
  % TEST_SPARSE_PIPELINE  pairloom, then sparse_payoff_layout and
  % tavrin_sparse, on a small scene and a model made of a rotated, moved
  % part of it: started from any true match, the sparse solver selects
  % exactly the true matches, the same ones tavrin selects on the same S.

  % 30 scene points from fixed low-discrepancy sequences (no random state).
  k = (1:30)';
  scene = 10 * [mod(k * 0.6180339887, 1), mod(k * 0.4142135624, 1), mod(k * 0.7320508076, 1)];

  % The model: ten scene points in a new order, rotated and moved.
  picked = [4 9 13 17 2 22 26 30 11 19];
  a = -0.9; b = 0.5;
  Rz = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
  Ry = [cos(b) 0 sin(b); 0 1 0; -sin(b) 0 cos(b)];
  model = scene(picked, :) * (Rz * Ry)' + repmat([-3 5 2], numel(picked), 1);

  % Candidates: the ten true pairs (scene picked(j), model j) and five
  % outliers (unpicked scene points, or a picked one with the wrong model
  % point), in a fixed shuffled order.
  true_pairs = [picked; 1:10];
  outliers = [1 27 picked(3) 15 6; 4 8 6 2 10];
  candidates = [true_pairs outliers];
  order = [12 3 8 1 15 6 10 13 2 5 9 14 4 11 7];
  candidates = candidates(:, order);
  is_true = order <= 10;
  N = size(candidates, 2);

  DS = pairwise_distances(scene);
  DM = pairwise_distances(model);
  evalc('S = pairloom(candidates, DS, DM, 1, zeros(3, 30), zeros(3, 10), 0);');
  if ~isequal(size(S), [N N]) || ~isequal(S, S') || any(diag(S) ~= 0)
    error('test_sparse_pipeline:S', 'S is not a %d-by-%d symmetric matrix with a zero diagonal', N, N);
  end

  [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S);
  if numel(A_vals) ~= nnz(S)
    error('test_sparse_pipeline:layout', 'the layout stores %d entries, S has %d nonzeros', ...
          numel(A_vals), nnz(S));
  end

  [iters, err, pop] = tavrin(S, ones(1, N) / N, 1e-7, 1000);
  dense_selected = find(pop > 0);
  if ~isequal(dense_selected, find(is_true))
    error('test_sparse_pipeline:dense', 'tavrin selected %s, expected %s (iters %d, err %g)', ...
          mat2str(dense_selected), mat2str(find(is_true)), iters, err);
  end

  for start = find(is_true)
    [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, A_cols_lookup, N, start, 1e-7, 1000);
    selected = find(x > 0);
    if ~isequal(selected, dense_selected)
      error('test_sparse_pipeline:support', ...
            'from match %d tavrin_sparse selected %s, tavrin %s (iters %d, err %g)', ...
            start, mat2str(selected), mat2str(dense_selected), iters, err);
    end
    if iters >= 1000 || ~(err < 1e-14)
      error('test_sparse_pipeline:converged', 'from match %d: no convergence, iters %d, err %g', ...
            start, iters, err);
    end
    % The energy is the mean payoff of the final population, up to the
    % rounding drift of the incrementally updated payoffs.
    if ~(abs(energy - x * S * x') < 1e-12)
      error('test_sparse_pipeline:energy', 'from match %d: energy %.17g, x*S*x'' %.17g', ...
            start, energy, x * S * x');
    end
  end
end
