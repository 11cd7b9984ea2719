function result = demo_matching(figure_file)
% DEMO_MATCHING  Match a partial, moved, noisy copy of a surface to the whole.
%
%   DEMO_MATCHING() builds a scene (points sampled on a 3-D surface) and a
%   model (a rigidly moved, noisy copy of part of it), proposes candidate
%   matches by nearest neighbours of a simple descriptor (TAVRIN_CANDIDATES),
%   adds outliers and a few duplicates, and lets TAVRIN_MATCH choose the
%   consistent matches and the rigid motion: it derives its parameters from
%   the sample spacing, extracts groups with PAIRLOOM and TAVRIN and
%   completes the best group's pose with the candidates that agree with it.
%   The same runs through the sparse path (SPARSE_PAYOFF_LAYOUT and
%   TAVRIN_SPARSE). It prints the groups, the precision and recall of the
%   selected matches against the truth, the pose error and the timings.
%
%   DEMO_MATCHING(FIGURE_FILE) also writes a PNG figure to FIGURE_FILE
%   (default: demo_matching.png in the current folder; '' for none), drawn
%   by TAVRIN_PLOT: the groups' matches between the scene and the model
%   set beside it, and the model moved by the fitted pose onto the scene.
%
%   RESULT = DEMO_MATCHING(...) returns a struct with the figures printed.
%
%   See also TAVRIN_MATCH, TAVRIN_PLOT, TAVRIN_CANDIDATES, TAVRIN_GROUPS, PAIRLOOM, TAVRIN.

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
  shift = [0.8 -0.3 0.5];
  model = scene(part, :) * Q' + repmat(shift, nM, 1) + noise * randn(nM, 3);
  truth = part;                                             % model sample m is scene sample truth(m)

  % --- candidate matches: nearest neighbours in descriptor space, plus outliers ---
  Sdescr = descriptor(scene, pairwise_distances(scene, scene));
  Mdescr = descriptor(model, pairwise_distances(model, model));
  matches = tavrin_candidates(Sdescr, Mdescr, 2);
  outliers = 60;
  matches = [matches, [randi_(nS, outliers); randi_(nM, outliers)], matches(:, 1:10)];
  N = size(matches, 2);
  is_true = truth(matches(2, :))' == matches(1, :);
  is_true(end - 9:end) = false;                             % the second copies never count
  fprintf('%d scene samples, %d model samples, %d candidate matches (%d true, some listed twice).\n', ...
          nS, nM, N, nnz(is_true));

  % --- the matching layer, dense and sparse ---
  r = tavrin_match(scene, model, matches);
  selected = r.selected;
  [precision, recall] = score(selected, is_true);
  groups = {r.groups.matches};
  fprintf('scale: spacing h = %.4f, sigma = 1/h^2 = %.1f, min_dist = h, tolerance = h/2; %d duplicates dropped\n', ...
          r.params.spacing, r.params.sigma, r.duplicates);
  fprintf('dense: %d groups of sizes %s (true matches in each: %s)\n', numel(groups), ...
          mat2str(cellfun(@numel, groups)), mat2str(cellfun(@(g) nnz(is_true(g)), groups)));
  [rotation_error, translation_error] = pose_error(r, Q, shift);
  fprintf('dense: %s; %d selected, precision %.3f, recall %.3f; pose error: rotation %.2g, translation %.2g\n', ...
          r.status, numel(selected), precision, recall, rotation_error, translation_error);
  rs = tavrin_match(scene, model, matches, 'Layout', 'sparse');
  selected_sparse = rs.selected;
  [precision_sparse, recall_sparse] = score(selected_sparse, is_true);
  fprintf('sparse: %s; %d selected, precision %.3f, recall %.3f\n', rs.status, ...
          numel(selected_sparse), precision_sparse, recall_sparse);
  fprintf('timings: distances %.1f ms, pairloom %.1f ms, tavrin (all groups) %.1f ms, pose %.1f ms, total %.1f ms\n', ...
          1e3 * r.timings.distances, 1e3 * r.timings.payoff, 1e3 * r.timings.solver, ...
          1e3 * r.timings.pose, 1e3 * r.timings.total);

  result = struct('precision', precision, 'recall', recall, ...
                  'precision_sparse', precision_sparse, 'recall_sparse', recall_sparse, ...
                  'groups', {groups}, 'selected', selected, 'selected_sparse', selected_sparse, ...
                  'matches', matches, 'is_true', is_true, 'R', r.R, 't', r.t, 'status', r.status);

  if ~isempty(figure_file)
    draw(scene, model, matches, r, is_true, figure_file, precision, recall);
    fprintf('figure: %s\n', figure_file);
  end
end

function [rotation, translation] = pose_error(r, Q, shift)
  % The model is scene * Q' + shift, so the pose taking it back is R = Q',
  % t = -shift * Q.
  if isempty(r.R)
    rotation = NaN;  translation = NaN;
    return;
  end
  rotation = norm(r.R - Q', 'fro');
  translation = norm(r.t + shift * Q);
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

function draw(scene, model, matches, r, is_true, figure_file, precision, recall)
  % The figure of tavrin_plot, seen from above: the groups' matches between
  % the scene and the model set beside it (the selected ones green where
  % right, red where wrong), and the model moved by the fitted pose.
  h = tavrin_plot(r, scene, model, matches, 'Correct', is_true, 'View', 2);
  title(h.axes(2), sprintf('%d selected, P %.2f, R %.2f', numel(r.selected), precision, recall), 'fontsize', 10);
  if exist('OCTAVE_VERSION', 'builtin')
    print(h.figure, figure_file, '-dpng', '-S1300,520');
  else
    set(h.figure, 'position', [0 0 1300 520], 'paperpositionmode', 'auto');
    print(h.figure, figure_file, '-dpng', '-r100');
  end
  close(h.figure);
end

%!test
%! evalc('r = demo_matching('''');');
%! assert (strcmp (r.status, 'ok'));
%! assert (r.precision > 0.9 && r.recall > 0.8);
%! assert (r.precision_sparse > 0.9 && r.recall_sparse > 0.8);
%! assert (isequal (size (r.R), [3 3]) && abs (det (r.R) - 1) < 1e-12);

%!demo
%! % The whole demo, without its figure.
%! r = demo_matching ('');
