function test_pipeline()
  % TEST_PIPELINE  pairloom then tavrin on a small scene and a model made
  % of a rotated, translated part of it: the selected matches are exactly
  % the true ones, the outliers drop out.
  rand('seed', 1);
  scene = 10 * rand(30, 3);                    % 30 points in 3-D

  % The model: scene points 3, 7, ... in a new order, rotated and moved.
  picked = [3 7 11 14 18 21 24 27 29 30 5 9];
  a = 0.7; b = -0.4;
  Rz = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
  Rx = [1 0 0; 0 cos(b) -sin(b); 0 sin(b) cos(b)];
  model = scene(picked, :) * (Rz * Rx)' + [4 -2 1];

  % Candidate matches: the twelve true pairs (scene picked(j), model j) and
  % six outliers, shuffled.
  true_pairs = [picked; 1:12];
  outliers = [20 25 picked(4) 28 15 1; 1 5 7 12 2 9];
  candidates = [true_pairs outliers];
  order = [13 4 1 9 16 2 7 18 11 5 14 3 10 17 6 12 15 8];
  candidates = candidates(:, order);
  is_true = order <= 12;

  DS = pairwise_distances(scene);
  DM = pairwise_distances(model);
  Sdescr = rand(4, rows(scene));
  Mdescr = rand(4, rows(model));

  report = evalc('S = pairloom(candidates, DS, DM, 1, Sdescr, Mdescr, 0);');
  expected = sprintf(['18 candidate matches in total.\n30 scene samples.\n12 model samples.\n' ...
                      'Descriptors have 4 dimensions.\nVariance: 1.00e+00\n' ...
                      'Minimum distance among matches: 0.000\n']);
  if ~strcmp(report, expected)
    error('test_pipeline:report', 'report:\n%s', report);
  end
  if ~isequal(size(S), [18 18]) || ~isequal(S, S') || any(diag(S) ~= 0)
    error('test_pipeline:S', 'S is not an 18-by-18 symmetric matrix with a zero diagonal');
  end

  N = columns(candidates);
  [iters, err, pop] = tavrin(S, ones(1, N) / N, 1e-7, 1000);
  selected = find(pop > 0);
  if ~isequal(selected, find(is_true))
    error('test_pipeline:support', 'selected matches %s, expected %s (iters %d, err %g)', ...
          mat2str(selected), mat2str(find(is_true)), iters, err);
  end
  if iters >= 1000 || ~(err < 1e-14)
    error('test_pipeline:converged', 'no convergence: iters %d, err %g', iters, err);
  end
end
