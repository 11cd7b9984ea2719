function result = demo_matching(figure_file)
% DEMO_MATCHING  Match a partial, moved, noisy copy of a surface to the whole.
%
%   DEMO_MATCHING() builds a scene (points sampled on a 3-D surface) and a
%   model (a rigidly moved, noisy copy of part of it), proposes candidate
%   matches by nearest neighbours of a simple descriptor, adds outliers,
%   and selects consistent groups of matches with PAIRLOOM and TAVRIN, one
%   group after another. The same payoff also runs through the sparse
%   path (SPARSE_PAYOFF_LAYOUT and TAVRIN_SPARSE). It prints the precision
%   and recall of the selected matches against the truth, with timings.
%
%   DEMO_MATCHING(FIGURE_FILE) also writes a PNG figure of the two shapes
%   and the selected matches to FIGURE_FILE (default: demo_matching.png in
%   the current folder; '' for none).
%
%   RESULT = DEMO_MATCHING(...) returns a struct with the figures printed.
%
%   See also PAIRLOOM, TAVRIN, TAVRIN_SPARSE, SPARSE_PAYOFF_LAYOUT.

  if nargin < 1, figure_file = 'demo_matching.png'; end
  rand('state', 7); randn('state', 7);

  % --- scene: samples of a wavy surface; model: a moved, noisy part of it ---
  nS = 400;
  u = rand(nS, 1) * 2 - 1;  v = rand(nS, 1) * 2 - 1;
  scene = [u, v, 0.35 * sin(3 * u) .* cos(2 * v)];
  part = find(scene(:, 1) + 0.5 * scene(:, 2) < 0.4);      % the part the model sees
  part = part(rand(numel(part), 1) < 0.6);                  % and only some of its samples
  nM = numel(part);
  [Q, ~] = qr(randn(3));  if det(Q) < 0, Q(:, 1) = -Q(:, 1); end
  noise = 0.004;
  model = scene(part, :) * Q' + repmat([0.8 -0.3 0.5], nM, 1) + noise * randn(nM, 3);
  truth = part;                                             % model sample m is scene sample truth(m)

  % --- candidate matches: nearest neighbours in descriptor space, plus outliers ---
  DS = pairwise_distances(scene, scene);
  DM = pairwise_distances(model, model);
  Sdescr = descriptor(scene, DS);  Mdescr = descriptor(model, DM);
  DD = pairwise_distances(Mdescr', Sdescr');                % model x scene descriptor distances
  [~, order] = sort(DD, 2);
  k = 2;
  matches = [reshape(order(:, 1:k)', 1, []); reshape(repmat(1:nM, k, 1), 1, [])];
  outliers = 60;
  matches = [matches, [randi_(nS, outliers); randi_(nM, outliers)]];
  matches = unique(matches', 'rows')';                      % a match listed twice is one candidate
  N = size(matches, 2);
  is_true = truth(matches(2, :))' == matches(1, :);
  fprintf('%d scene samples, %d model samples, %d candidate matches (%d true).\n', ...
          nS, nM, N, nnz(is_true));

  % --- payoff and the dense path, one group after another ---
  sigma = 400;  min_dist = 0.05;
  t = tic;
  S = pairloom(matches, DS, DM, sigma, Sdescr, Mdescr, min_dist);
  time_payoff = toc(t);
  [groups, time_dense] = extract_groups(S, 4, 3);
  selected = groups{1};
  [precision, recall] = score(selected, is_true);
  fprintf('dense: %d groups of sizes %s; the first: precision %.3f, recall %.3f\n', ...
          numel(groups), mat2str(cellfun(@numel, groups)), precision, recall);

  % --- the sparse path on the same payoff ---
  t = tic;
  [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S, 1e-6);
  time_layout = toc(t);
  [~, start] = max(sum(S, 2));                              % the best-supported match
  t = tic;
  [iters_sparse, err_sparse, xs] = tavrin_sparse(A_rows, A_cols, A_vals, A_cols_lookup, ...
                                                 N, start, 1e-7, 10000);
  time_sparse = toc(t);
  selected_sparse = find(xs > 0);
  [precision_sparse, recall_sparse] = score(selected_sparse, is_true);
  fprintf('sparse: %d stored entries of %d, %d steps, error %.2e; precision %.3f, recall %.3f\n', ...
          numel(A_vals), N * N, iters_sparse, err_sparse, precision_sparse, recall_sparse);
  fprintf('timings: pairloom %.1f ms, tavrin (all groups) %.1f ms, layout %.1f ms, tavrin_sparse %.1f ms\n', ...
          1e3 * time_payoff, 1e3 * time_dense, 1e3 * time_layout, 1e3 * time_sparse);

  result = struct('precision', precision, 'recall', recall, ...
                  'precision_sparse', precision_sparse, 'recall_sparse', recall_sparse, ...
                  'groups', {groups}, 'selected', selected, 'selected_sparse', selected_sparse, ...
                  'matches', matches, 'is_true', is_true);

  if ~isempty(figure_file)
    % For the picture only, the model is brought back to the scene's
    % orientation (the true motion undone) and set beside it.
    shown = (model - repmat([0.8 -0.3 0.5], nM, 1)) * Q + repmat([2.6 0 0], nM, 1);
    draw(scene, shown, matches, selected, is_true, figure_file, precision, recall);
    fprintf('figure: %s\n', figure_file);
  end
end

function [groups, elapsed] = extract_groups(S, max_groups, min_size)
  % Selects a group, removes its matches, and runs again on the rest.
  groups = {};
  remaining = 1:size(S, 1);
  elapsed = 0;
  while numel(groups) < max_groups && numel(remaining) >= min_size
    n = numel(remaining);
    t = tic;
    [~, ~, pop] = tavrin(S(remaining, remaining), ones(1, n) / n, 1e-7, 10000);
    elapsed = elapsed + toc(t);
    group = remaining(pop > 0);
    if numel(group) < min_size, break; end
    groups{end + 1} = group;  %#ok<AGROW>
    remaining = setdiff(remaining, group);
  end
end

function [precision, recall] = score(selected, is_true)
  hits = nnz(is_true(selected));
  precision = hits / max(numel(selected), 1);
  recall = hits / max(nnz(is_true), 1);
end

function D = pairwise_distances(a, b)
  D = sqrt(max(bsxfun(@plus, sum(a .^ 2, 2), sum(b .^ 2, 2)') - 2 * (a * b'), 0));
end

function d = descriptor(points, D)
  % Per sample and radius: how much the neighbourhood bends away from a
  % plane (the smallest share of its spread), and how far it extends
  % across. Both are unchanged by a rigid motion and little by sampling.
  radii = [0.15 0.25 0.35 0.5];
  d = zeros(2 * numel(radii), size(points, 1));
  for i = 1:size(points, 1)
    for r = 1:numel(radii)
      near = points(D(:, i) < radii(r), :);
      if size(near, 1) < 4, continue; end
      centred = near - repmat(mean(near, 1), size(near, 1), 1);
      lambda = sort(eig(centred' * centred / size(near, 1)));
      d(2 * r - 1, i) = lambda(1) / sum(lambda) * 10;
      d(2 * r, i) = sqrt(lambda(3)) / radii(r);
    end
  end
end

function r = randi_(n, count)
  r = floor(rand(1, count) * n) + 1;
end

function draw(scene, shown, matches, selected, is_true, figure_file, precision, recall)
  % Top view: the scene on the left, the model on the right, one line per
  % selected match.
  if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY'))
    warning('off', 'Octave:gnuplot-graphics');
    graphics_toolkit('gnuplot');                          % draws without a display
  end
  f = figure('visible', 'off');
  hold on;
  for k = selected
    s = scene(matches(1, k), :);  m = shown(matches(2, k), :);
    if is_true(k), c = [0.1 0.65 0.1]; else, c = [0.9 0.1 0.1]; end
    plot([s(1) m(1)], [s(2) m(2)], '-', 'color', c, 'linewidth', 1);
  end
  plot(scene(:, 1), scene(:, 2), '.', 'color', [0.4 0.4 0.4], 'markersize', 10);
  plot(shown(:, 1), shown(:, 2), '.', 'color', [0.15 0.3 0.85], 'markersize', 10);
  hold off;
  axis equal; axis([-1.1 3.7 -1.2 1.2]); box on;
  set(gca, 'fontsize', 10);
  title(sprintf('%d selected matches, precision %.2f, recall %.2f (green correct, red wrong)', ...
                numel(selected), precision, recall), 'fontsize', 11);
  xlabel('scene (grey) | model, moved back and set beside it (blue)', 'fontsize', 10);
  if exist('OCTAVE_VERSION', 'builtin')
    print(f, figure_file, '-dpng', '-S1000,560');
  else
    set(f, 'position', [0 0 1000 560], 'paperpositionmode', 'auto');
    print(f, figure_file, '-dpng', '-r100');
  end
  close(f);
end
