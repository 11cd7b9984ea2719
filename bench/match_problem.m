function problem = match_problem(shape, overlap, noise, seed, descriptors)
% MATCH_PROBLEM  A registration problem for the matching benchmark.
%
%   PROBLEM = MATCH_PROBLEM(SHAPE, OVERLAP, NOISE, SEED, DESCRIPTORS)
%   samples the surface SHAPE ('wave', 'blob', 'terrain', 'shell' or
%   'part', each in its own units) nearly evenly, as a scanner does
%   (farthest-point sampling of a dense random sampling), and cuts two
%   overlapping parts: the scene and the model, OVERLAP the share of the
%   model's samples that the scene's part also covers. Each part keeps 85 %
%   of its samples on its own, so some model samples have no twin in the
%   scene. The model is moved by a random rotation and translation and
%   its samples displaced by Gaussian noise of RMS NOISE times the sample
%   spacing h. Candidate matches are the three scene samples whose
%   descriptors lie nearest to each model sample's (TAVRIN_CANDIDATES).
%
%   DESCRIPTORS: 'local' (default) spin images (histograms of the
%   neighbours by distance from the normal line and height along it) at
%   8 h and 14 h with the neighbourhood's bending at three radii; 'random'
%   replaces them with noise, so the candidates hold almost no correct
%   match; 'other' takes the model from another shape.
%
%   PROBLEM has P (scene, nS-by-3), Q (model, nM-by-3), candidates (2-by-N),
%   truth (1-by-nM: the scene twin of each model sample, 0 when none),
%   is_true (1-by-N), h (mean nearest-neighbour spacing of the scene), the
%   motion R, t (Q ~ P * R' + t) and unit (the shape's size).

  if nargin < 5, descriptors = 'local'; end
  rand('state', seed);  randn('state', seed);
  [X, unit] = sample_shape(shape, 1400);
  [P, Q, truth] = cut_parts(X, overlap);
  if strcmp(descriptors, 'other')
    others = {'wave', 'blob', 'terrain', 'shell', 'part'};
    other = others{mod(find(strcmp(others, shape)), numel(others)) + 1};
    [Y, other_unit] = sample_shape(other, 1400);
    Q = Y(1:size(Q, 1), :) * (unit / other_unit);
    truth = zeros(1, size(Q, 1));
  end
  h = mean_spacing(P);
  nM = size(Q, 1);
  [R, ~] = qr(randn(3));
  if det(R) < 0, R(:, 1) = -R(:, 1); end
  t = unit * (2 * rand(1, 3) - 1);
  Q = Q * R' + repmat(t, nM, 1) + noise * h / sqrt(3) * randn(nM, 3);

  Sdescr = local_descriptors(P, h);
  Mdescr = local_descriptors(Q, h);
  if strcmp(descriptors, 'random')
    Sdescr = rand(size(Sdescr));
    Mdescr = rand(size(Mdescr));
  end
  candidates = tavrin_candidates(Sdescr, Mdescr, 3);
  has_twin = truth(candidates(2, :)) > 0;
  is_true = false(1, size(candidates, 2));
  is_true(has_twin) = truth(candidates(2, has_twin)) == candidates(1, has_twin);
  problem = struct('shape', shape, 'P', P, 'Q', Q, 'candidates', candidates, ...
                   'truth', truth, 'is_true', is_true, 'h', h, 'R', R, 't', t, 'unit', unit);
end

function [X, unit] = sample_shape(shape, n)
  % Dense random samples, spread evenly over the area, then n of them by
  % farthest-point sampling.
  dense = 40 * n;
  u = rand(dense, 1);  v = rand(dense, 1);
  [F, unit] = surface(shape, u, v);
  e = 1e-4;
  Fu = (surface(shape, u + e, v) - F) / e;
  Fv = (surface(shape, u, v + e) - F) / e;
  area = sqrt(sum(cross(Fu, Fv, 2) .^ 2, 2));
  keep = rand(dense, 1) < area / max(area);
  F = F(keep, :);
  X = zeros(n, 3);
  d = inf(size(F, 1), 1);
  i = 1;
  for k = 1:n
    X(k, :) = F(i, :);
    d = min(d, sum(bsxfun(@minus, F, F(i, :)) .^ 2, 2));
    [~, i] = max(d);
  end
end

function [F, unit] = surface(shape, u, v)
  % Each shape has features of several sizes and no symmetry, in its own
  % units.
  switch shape
    case 'wave'                          % metres: a wavy sheet 2 m across
      unit = 1;
      x = 2 * u - 1;  y = 2 * v - 1;
      z = 0.3 * sin(2.3 * x + 0.7) .* cos(1.7 * y - 0.4) + 0.2 * sin(1.3 * x .* y + y);
      F = [x, y, z + bumps(x, y, 11, 0.12)];
    case 'blob'                          % millimetres: a lumpy ball of radius 60
      unit = 60;
      th = acos(1 - 2 * u);  ph = 2 * pi * v;
      dir = [sin(th) .* cos(ph), sin(th) .* sin(ph), cos(th)];
      k = (1:16)';
      centres = [cos(2 * pi * mod(k * 0.618034, 1)) .* sqrt(1 - (2 * mod(k * 0.414214, 1) - 1) .^ 2), ...
                 sin(2 * pi * mod(k * 0.618034, 1)) .* sqrt(1 - (2 * mod(k * 0.414214, 1) - 1) .^ 2), ...
                 2 * mod(k * 0.414214, 1) - 1];
      width = 0.3 + 0.5 * mod(k * 0.732051, 1);
      height = 0.25 * sign(mod(k * 0.5772, 1) - 0.4) .* (0.5 + mod(k * 0.3183, 1));
      r = ones(size(u));
      for j = 1:numel(k)
        r = r + height(j) * exp(-sum(bsxfun(@minus, dir, centres(j, :)) .^ 2, 2) / width(j) ^ 2);
      end
      F = unit * bsxfun(@times, dir, r);
    case 'terrain'                       % metres: hills 3 km across
      unit = 3000;
      x = 2 * u - 1;  y = 2 * v - 1;
      F = unit * [x, y, 0.1 * x .* y + 0.05 * x .^ 3 + bumps(x, y, 23, 0.3)];
    case 'shell'                         % inches: a twisted, tapering, dented shell
      unit = 4;
      th = 1.4 * pi * u;  z = 2 * v - 1;
      r = 1 + 0.3 * z + 0.1 * cos(3 * th + 2 * z) + 0.5 * bumps(th / 2.2 - 1, z, 37, 0.25);
      F = unit * [r .* cos(th + 0.6 * z), r .* sin(th + 0.6 * z), 1.5 * z];
    case 'part'                          % micrometres as metres: a machined part 5e-3 across
      unit = 5e-3;
      x = 2 * u - 1;  y = 2 * v - 1;
      z = 0.25 * tanh(8 * (x .^ 2 + 0.5 * y .^ 2 - 0.3)) + 0.15 * tanh(6 * (y - 0.4 * x)) ...
          + bumps(x, y, 41, 0.15);
      F = unit * [x, y, z];
    otherwise
      error('match_problem:shape', 'Unknown shape ''%s''.', shape);
  end
end

function z = bumps(x, y, seed, height)
  % A fixed set of Gaussian bumps of several widths, the same for every
  % call with the same seed (the random state of the caller is kept).
  k = (1:14)';
  cx = 2 * mod(k * 0.618034 + seed * 0.1234, 1) - 1;
  cy = 2 * mod(k * 0.414214 + seed * 0.3141, 1) - 1;
  w = 0.06 + 0.25 * mod(k * 0.732051 + seed * 0.2718, 1);
  s = sign(mod(k * 0.5772 + seed * 0.1618, 1) - 0.4);
  z = zeros(size(x));
  for j = 1:numel(k)
    z = z + height * s(j) * exp(-((x - cx(j)) .^ 2 + (y - cy(j)) .^ 2) / w(j) ^ 2);
  end
end

function [P, Q, truth] = cut_parts(X, overlap)
  % Scene: the samples below a plane; model: those above another, so that
  % OVERLAP of the model lies in the scene too. Each keeps 85 % of its own.
  n = size(X, 1);
  d = randn(1, 3);  d = d / norm(d);
  [~, order] = sort(X * d');
  b = 0.6;                               % the model's share of the shape
  a = 1 - b + overlap * b;               % the scene's share
  scene = order(1:round(a * n));
  model = order(round((1 - b) * n) + 1:end);
  scene = scene(rand(numel(scene), 1) < 0.85);
  model = model(rand(numel(model), 1) < 0.85);
  model = model(randperm(numel(model)));
  P = X(scene, :);
  Q = X(model, :);
  where = zeros(1, n);
  where(scene) = 1:numel(scene);
  truth = where(model);
end

function h = mean_spacing(X)
  D = distances(X);
  D(1:size(D, 1) + 1:end) = Inf;
  h = mean(min(D, [], 2));
end

function D = distances(X)
  sq = sum(X .^ 2, 2);
  D = sqrt(max(bsxfun(@plus, sq, sq') - 2 * (X * X'), 0));
end

function d = local_descriptors(X, h)
  % Per sample, spin images at two radii: the neighbours binned by their
  % distance from the normal line through the sample and by their signed
  % height along it, as shares of the neighbours. The normal (the least
  % direction of the spread within 5 h) points to the side away from most
  % of the neighbours, which fixes its sign on curved parts. Then the
  % bending (smallest share of the spread) at 3 h, 5 h and 8 h.
  n = size(X, 1);
  D = distances(X);
  spins = [8 5 6; 14 4 4];               % radius / h, radial bins, height bins
  radii = [3 5 8] * h;
  d = zeros(sum(spins(:, 2) .* spins(:, 3)) + numel(radii), n);
  for i = 1:n
    nb = find(D(:, i) < max(spins(:, 1)) * h);
    c = bsxfun(@minus, X(nb, :), X(i, :));
    dist = D(nb, i);
    bend = zeros(numel(radii), 1);
    normal = [0 0 1];
    for r = numel(radii):-1:1
      near = c(dist < radii(r), :);
      if size(near, 1) < 4, continue; end
      m = bsxfun(@minus, near, mean(near, 1));
      [V, L] = eig(m' * m);
      [lambda, order] = sort(diag(L));
      bend(r) = lambda(1) / max(sum(lambda), realmin);
      if r == 2, normal = V(:, order(1))'; end
    end
    height = c * normal';
    if sum(height) > 0
      height = -height;
    end
    radial = sqrt(max(sum(c .^ 2, 2) - height .^ 2, 0));
    parts = cell(1, size(spins, 1));
    for k = 1:size(spins, 1)
      R = spins(k, 1) * h;  na = spins(k, 2);  nh = spins(k, 3);
      in = dist < R;
      a = min(floor(radial(in) / R * na), na - 1);
      b = min(max(floor((height(in) / R + 0.5) * nh), 0), nh - 1);
      spin = accumarray([a b] + 1, 1, [na nh]) / nnz(in);
      parts{k} = spin(:);
    end
    d(:, i) = [vertcat(parts{:}); 10 * bend];
  end
end
