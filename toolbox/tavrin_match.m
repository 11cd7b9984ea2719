function result = tavrin_match(P, Q, candidate_matches, varargin)
% TAVRIN_MATCH  Consistent matches and the rigid motion between two point clouds.
%
%   result = tavrin_match(P, Q, candidate_matches)
%   result = tavrin_match(P, Q, candidate_matches, name, value, ...)
%   result = tavrin_match([], [], candidate_matches, 'DS', DS, 'DM', DM, ...)
%
%   Chooses, among candidate matches between the samples of a scene P and
%   of a model Q, the ones that agree with each other, from the data alone:
%     1. drops duplicate candidates (result.duplicates counts them);
%     2. derives the payoff's parameters from the sample spacing h (see
%        "Scale" below) unless they are given;
%     3. builds the payoff without pairloom's report: dense (pairloom), or
%        the sparse layout (pairloom_sparse) above 'DenseLimit' candidates
%        when that plug-in is present;
%     4. extracts consistent groups with tavrin_groups, removing with each
%        group the candidates that conflict with it;
%     5. rigid problems ('Rigid', the default when points are given): each
%        group proposes a pose, a rotation and translation fitted to it by
%        least squares without reflection (Kabsch), refitted without the
%        members farther than 3 * Tolerance from it, then completed with
%        every candidate that agrees with it within 'Tolerance' (one match
%        per scene and per model sample, the closest first, and only where
%        no other scene sample lies closer to the moved model sample) and
%        refitted to that set until the set no longer changes. The pose
%        that gathers the most matches is kept when it stands out from
%        chance: it fits at least half of its own group's matches, it
%        gathers at least 1.5 times as many matches as any pose that
%        disagrees with it (shares fewer than half of its matches), and,
%        unless it gathers twice as many, at least 3 beyond its group.
%        Otherwise nothing is chosen and the status says why.
%   The consistent core of step 4 is tight and misses correct matches
%   whose distances noise has spoiled; the completion of step 5 recovers
%   them, and judging every group's pose recovers from a first group that
%   is consistent by chance.
%
%   Arguments:
%     P                  nS-by-d real matrix, one scene sample per row (d = 2
%                        or 3 typically), without NaN or Inf; [] when 'DS'
%                        and 'DM' are given and no pose is wanted.
%     Q                  nM-by-d, the model samples, the same way.
%     candidate_matches  2-by-N: the scene sample number in row 1, the model
%                        sample number in row 2, 1-based whole numbers (as
%                        pairloom takes them, e.g. from tavrin_candidates);
%                        [] or 2-by-0 for none.
%
%   Options (name-value pairs, names in any case; or one struct):
%     'DS', 'DM'     nS-by-nS and nM-by-nM distances between the samples
%                    (e.g. geodesic distances); default the Euclidean
%                    distances between the rows of P and of Q.
%     'Spacing'      h, default the mean distance from each scene sample to
%                    its nearest neighbour (from DS; coincident samples
%                    left out).
%     'Sigma'        pairloom's kernel coefficient, default 1 / h^2.
%     'MinDist'      pairloom's distance filter, default h.
%     'Tolerance'    the largest distance between a scene sample and its
%                    model sample moved by the pose for a match to agree
%                    with the pose, default h / 2.
%     'Rigid'        logical, default true when P and Q are given, false
%                    otherwise; needs P and Q. Without it the selection is
%                    the first group.
%     'MaxGroups'    default 10;  'MinSize'  default 3;  'Starts'  default 5;
%     'Toll'         default 1e-7;  'MaxIters'  default max(10000, 20 N):
%                    passed to tavrin_groups.
%     'Layout'       'auto' (default), 'dense' or 'sparse'.
%     'DenseLimit'   default 5000: 'auto' builds a dense N-by-N payoff up
%                    to this many candidates, and the sparse layout above it
%                    when pairloom_sparse is present (dense otherwise).
%     'Threshold'    default 1e-6: payoffs up to it are not stored in the
%                    sparse layout.
%     'MaxDist'      default Inf: on the sparse layout, pairs of matches
%                    farther apart than this in the scene or in the model
%                    earn nothing (a locality bound that keeps the layout
%                    small).
%     'Verbose'      logical, default false: print one line per stage and
%                    per group.
%
%   Scale. With h the mean nearest-neighbour spacing of the scene samples,
%   the defaults are Sigma = 1 / h^2 (a distance difference of h earns
%   exp(-1)), MinDist = h (pairs of neighbouring samples, whose distances
%   agree whatever the matches, earn nothing) and Tolerance = h / 2 (a
%   correct match under noise of up to 0.3 h lies within it, the
%   neighbouring samples beyond it). Every default scales with the data,
%   so inputs scaled by any factor give the same selection.
%
%   Output: a struct with fields
%     selected    1-by-K indices of the chosen matches into
%                 candidate_matches (the first of duplicates), ascending;
%     matches     2-by-K, those columns of candidate_matches;
%     groups      the groups of tavrin_groups (K-by-1 struct array), their
%                 matches as indices into candidate_matches;
%     R, t        the pose: scene sample ~ R * model sample + t, that is
%                 P(s, :) ~ Q(m, :) * R' + t ([] without a pose; the best
%                 pose found, also when the status is 'weak');
%     residuals   1-by-K distances |R q + t - p| of the chosen matches
%                 (NaN without a pose);
%     support     1-by-G, the matches that the pose of each group gathers
%                 (-1 where the group gives no pose; empty when not rigid);
%     status      'ok'; 'none' (no candidates, or no group of at least
%                 MinSize matches); 'weak' (no pose stands out: the
%                 candidates hold too few correct matches, nothing is
%                 selected); or 'degenerate' (the model samples of every
%                 group lie on a line, so no pose follows: the first
%                 group is selected without one);
%     message     one line saying what the status means for these data;
%     duplicates  the number of duplicate candidates dropped;
%     params      the parameters used: spacing, sigma, min_dist,
%                 tolerance, layout, threshold, max_dist, rigid;
%     timings     seconds: distances (computing DS and DM), payoff,
%                 solver (inside tavrin or tavrin_sparse), groups (the
%                 rest of tavrin_groups), pose, total.
%   Every status but 'ok' also raises a warning with the identifier
%   tavrin_match:none, tavrin_match:weak or tavrin_match:degenerate.
%
%   Errors (identifiers tavrin_match:...): usage; invalidP, invalidQ (not
%   a real matrix with one sample per row, NaN or Inf, or different
%   numbers of columns); invalidDS, invalidDM (not square, of the wrong
%   size, negative, NaN or Inf); invalidCandidates; sceneSample,
%   modelSample (a sample number out of range); noSpread (no spacing
%   follows: fewer than two scene samples, or all at one place);
%   unknownOption; invalidOption; noPoints ('Rigid' without P and Q).
%   A fault that only a plug-in called here finds (out of memory, say)
%   ends under tavrin_match: with the plug-in's mnemonic and message, e.g.
%   tavrin_match:outOfMemory. P, Q, candidate_matches (also sparse) and
%   the numeric options may be of any real numeric class; the payoff's
%   parameters are used as doubles.
%
%   Example:
%     rand('seed', 1);
%     P = rand(60, 3);                           % scene
%     a = 0.5;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
%     Q = (P(1:40, :) - 2) * R;                  % model: part of it, moved
%     M = [1:40, 41:60; 1:40, 1:20];             % 40 right, 20 wrong candidates
%     result = tavrin_match(P, Q, M);
%     result.selected                            % 1:40
%     result.R - R                               % ~0 (and result.t ~ [2 2 2])
%
%   See also TAVRIN_GROUPS, TAVRIN_CANDIDATES, PAIRLOOM, TAVRIN, TAVRIN_SPARSE.

  t_total = tic;
  if nargin < 3
    error('tavrin_match:usage', ...
          'Usage: result = tavrin_match(P, Q, candidate_matches, name, value, ...).');
  end
  opts = parse_options(varargin);
  timings = struct('distances', 0, 'payoff', 0, 'solver', 0, 'groups', 0, 'pose', 0, 'total', 0);

  % --- inputs ---
  have_points = ~isempty(P) || ~isempty(Q);
  if have_points
    P = check_points(P, 'P');
    Q = check_points(Q, 'Q');
    if size(P, 2) ~= size(Q, 2)
      error('tavrin_match:invalidQ', 'Q must have as many columns (coordinates) as P.');
    end
  end
  t = tic;
  DS = distances_of(opts.DS, P, have_points, 'DS', 'P');
  DM = distances_of(opts.DM, Q, have_points, 'DM', 'Q');
  timings.distances = toc(t);
  nS = size(DS, 1);
  nM = size(DM, 1);
  if isempty(opts.Rigid)
    opts.Rigid = have_points;
  elseif opts.Rigid && ~have_points
    error('tavrin_match:noPoints', 'A rigid match needs the points P and Q.');
  end
  if have_points && (size(P, 1) ~= nS || size(Q, 1) ~= nM)
    error('tavrin_match:invalidDS', 'DS and DM must have one row per sample of P and of Q.');
  end
  [M, keep, duplicates] = check_candidates(candidate_matches, nS, nM);
  N = size(M, 2);
  if opts.Verbose
    fprintf('tavrin_match: %d scene and %d model samples, %d candidates (%d duplicates dropped)\n', ...
            nS, nM, N, duplicates);
  end

  % --- scale ---
  h = opts.Spacing;
  if isempty(h) && (isempty(opts.Sigma) || isempty(opts.MinDist) || (opts.Rigid && isempty(opts.Tolerance)))
    h = mean_spacing(DS);
  end
  if isempty(h)
    h = NaN;                           % every parameter given: no spacing needed
  end
  params = struct('spacing', h, 'sigma', pick(opts.Sigma, 1 / h ^ 2), ...
                  'min_dist', pick(opts.MinDist, h), 'tolerance', pick(opts.Tolerance, h / 2), ...
                  'layout', '', 'threshold', opts.Threshold, 'max_dist', opts.MaxDist, ...
                  'rigid', logical(opts.Rigid));
  if ~opts.Rigid
    params.tolerance = [];
  end
  if opts.Verbose
    fprintf('tavrin_match: spacing %.4g: sigma %.4g, min_dist %.4g, tolerance %.4g\n', ...
            h, params.sigma, params.min_dist, params.tolerance);
  end

  result = struct('selected', zeros(1, 0), 'matches', zeros(2, 0), 'groups', [], 'R', [], 't', [], ...
                  'residuals', zeros(1, 0), 'support', zeros(1, 0), 'status', 'none', 'message', '', ...
                  'duplicates', duplicates, 'params', params, 'timings', timings);

  % --- payoff and groups ---
  layout = opts.Layout;
  if strcmp(layout, 'auto')
    if N > opts.DenseLimit && exist('pairloom_sparse') == 3  %#ok<EXIST>
      layout = 'sparse';
    else
      layout = 'dense';
    end
  end
  params.layout = layout;
  group_opts = struct('Candidates', M, 'MaxGroups', opts.MaxGroups, 'MinSize', opts.MinSize, ...
                      'Starts', opts.Starts, 'Toll', opts.Toll, 'Verbose', opts.Verbose);
  if ~isempty(opts.MaxIters)
    group_opts.MaxIters = opts.MaxIters;
  end
  groups = repmat(struct('matches', zeros(1, 0), 'pop', zeros(1, 0), 'payoff', 0, ...
                         'iters', 0, 'err', 0, 'start', NaN), 0, 1);
  if N > 0
    t = tic;
    if strcmp(layout, 'dense')
      % tavrin_groups builds the payoff itself, so it can clear the rows
      % and columns of removed matches in place.
      [groups, info] = call_as('tavrin_match', @tavrin_groups, @() dense_payoff(M, DS, DM, params), group_opts);
      timings.payoff = info.time_payoff;
      timings.groups = toc(t) - info.time_payoff;
    else
      [A_rows, A_cols, A_vals, A_cols_lookup] = call_as('tavrin_match', @sparse_payoff, M, DS, DM, params);
      timings.payoff = toc(t);
      if opts.Verbose
        fprintf('tavrin_match: sparse payoff, %d stored entries, in %.1f ms\n', ...
                numel(A_vals), 1e3 * timings.payoff);
      end
      t = tic;
      [groups, info] = call_as('tavrin_match', @tavrin_groups, A_rows, A_cols, A_vals, A_cols_lookup, group_opts);
      clear A_rows A_cols A_vals A_cols_lookup;
      timings.groups = toc(t);
    end
    timings.solver = info.time_solver;
  end

  % --- selection ---
  if isempty(groups)
    result.status = 'none';
    if N == 0
      result.message = 'No candidate matches.';
    else
      result.message = sprintf('No group of at least %d matches agrees: no selection.', opts.MinSize);
    end
  elseif ~opts.Rigid
    result.status = 'ok';
    result.selected = groups(1).matches;
    result.residuals = nan(1, numel(result.selected));
    result.message = sprintf('%d matches in the first of %d groups.', numel(groups(1).matches), numel(groups));
  else
    t = tic;
    [result, chosen] = rigid_selection(result, P, Q, M, groups, params, nS, nM);
    timings.pose = toc(t);
    result.selected = chosen;
  end
  if opts.Verbose
    fprintf('tavrin_match: %s: %s\n', result.status, result.message);
  end
  if ~strcmp(result.status, 'ok')
    warning(['tavrin_match:' result.status], '%s', result.message);
  end

  % Back to the caller's numbering.
  for g = 1:numel(groups)
    groups(g).matches = keep(groups(g).matches);
  end
  result.groups = groups;
  [result.selected, order] = sort(keep(result.selected));
  result.residuals = result.residuals(order);
  result.matches = reshape(candidate_matches(:, result.selected), 2, []);
  result.params = params;
  timings.total = toc(t_total);
  result.timings = timings;
end

function [result, chosen] = rigid_selection(result, P, Q, M, groups, params, nS, nM)
  % Each group proposes a pose: fitted to the group, refitted without the
  % members that disagree with it, then completed with every candidate
  % within the tolerance and refitted until that set no longer changes.
  % The pose that gathers the most matches wins, if it stands out from
  % every pose that disagrees with it.
  tol = params.tolerance;
  K = numel(groups);
  sets = cell(1, K);
  poses = cell(2, K);
  count = -ones(1, K);
  for g = 1:K
    [R, t, ok] = trimmed_pose(P, Q, M, groups(g).matches, 3 * tol);
    if ~ok
      continue;
    end
    set = zeros(1, 0);
    for round = 1:10
      agreeing = one_per_sample(pose_residuals(R, t, P, Q, M), M, tol, nS, nM);
      if numel(agreeing) < 3 || isequal(agreeing, set)
        break;
      end
      set = agreeing;
      [R2, t2, ok] = fit_pose(Q(M(2, set), :), P(M(1, set), :));
      if ~ok
        break;
      end
      R = R2;  t = t2;
    end
    sets{g} = nearest_only(one_per_sample(pose_residuals(R, t, P, Q, M), M, tol, nS, nM), ...
                           R, t, P, Q, M);
    poses(:, g) = {R; t};
    count(g) = numel(sets{g});
  end

  if all(count < 0)
    result.status = 'degenerate';
    result.message = sprintf(['The model samples of every group lie on a line: no pose follows ' ...
                              'from them; the first group (%d matches) is selected without one.'], ...
                             numel(groups(1).matches));
    chosen = groups(1).matches;
    result.residuals = nan(1, numel(chosen));
    return;
  end
  [best_count, best] = max(count);
  rival = 0;
  rival_group = 0;
  for g = 1:K
    if g ~= best && count(g) > rival ...
       && numel(intersect(sets{g}, sets{best})) < 0.5 * min(count(g), best_count)
      rival = count(g);
      rival_group = g;
    end
  end
  result.R = poses{1, best};
  result.t = poses{2, best};
  result.support = count;
  chosen = zeros(1, 0);
  result.residuals = zeros(1, 0);
  core = groups(best).matches;
  own = numel(intersect(core, sets{best}));
  beyond = best_count - own;
  if best_count < 3
    result.status = 'weak';
    result.message = sprintf(['No group''s pose agrees with 3 candidates within %.3g: ' ...
                              'the candidates hold too few correct matches; nothing is selected.'], tol);
  elseif best_count < 1.5 * rival
    result.status = 'weak';
    result.message = sprintf(['The pose of group %d gathers %d matches within %.3g and a different ' ...
                              'pose (group %d) %d: no pose stands out, the candidates hold too few ' ...
                              'correct matches; nothing is selected.'], ...
                             best, best_count, tol, rival_group, rival);
  elseif own < 0.5 * numel(core)
    result.status = 'weak';
    result.message = sprintf(['The best pose (group %d, %d matches within %.3g) fits only %d of the ' ...
                              'group''s own %d matches: the group is consistent by chance, the ' ...
                              'candidates hold too few correct matches; nothing is selected.'], ...
                             best, best_count, tol, own, numel(core));
  elseif best_count < 2 * rival && beyond < 3
    result.status = 'weak';
    result.message = sprintf(['The best pose (group %d, %d matches) gathers only %d beyond its group, ' ...
                              'and a different pose gathers %d: the candidates hold too few correct ' ...
                              'matches; nothing is selected.'], best, best_count, beyond, rival);
  else
    result.status = 'ok';
    chosen = sets{best};
    residuals = pose_residuals(result.R, result.t, P, Q, M);
    result.residuals = residuals(chosen);
    result.message = sprintf('%d matches agree with the pose of group %d within %.3g (runner-up %d).', ...
                             best_count, best, tol, rival);
  end
end

function [R, t, ok] = trimmed_pose(P, Q, M, members, limit)
  % The pose of MEMBERS, refitted without those farther than LIMIT from it.
  [R, t, ok] = fit_pose(Q(M(2, members), :), P(M(1, members), :));
  for round = 1:5
    if ~ok
      return;
    end
    residuals = pose_residuals(R, t, P, Q, M(:, members));
    kept = members(residuals <= limit);
    if numel(kept) < 3 || numel(kept) == numel(members)
      return;
    end
    members = kept;
    [R2, t2, ok2] = fit_pose(Q(M(2, members), :), P(M(1, members), :));
    if ~ok2
      return;
    end
    R = R2;  t = t2;
  end
end

function r = pose_residuals(R, t, P, Q, M)
  % |R q + t - p| of each match (column of M).
  d = Q(M(2, :), :) * R' - P(M(1, :), :);
  d = bsxfun(@plus, d, t);
  r = sqrt(sum(d .^ 2, 2))';
end

function chosen = nearest_only(chosen, R, t, P, Q, M)
  % The matches whose scene sample is the one nearest to their moved model
  % sample: where the scene holds a closer sample than the candidate's,
  % the candidate is a neighbour of the right match, not the match.
  moved = bsxfun(@plus, Q(M(2, chosen), :) * R', t);
  own = sum((moved - P(M(1, chosen), :)) .^ 2, 2);
  closest = inf(numel(chosen), 1);
  sq = sum(P .^ 2, 2)';
  block = max(1, floor(2 ^ 22 / size(P, 1)));
  for first = 1:block:numel(chosen)
    rows = first:min(first + block - 1, numel(chosen));
    d = bsxfun(@plus, sum(moved(rows, :) .^ 2, 2), sq) - 2 * (moved(rows, :) * P');
    closest(rows) = min(d, [], 2);
  end
  % The expanded squares carry rounding of the order of eps times the
  % squared coordinates; a candidate within that margin counts as nearest.
  margin = 1e-9 * (max(sq) + sum(moved .^ 2, 2));
  chosen = chosen(own <= closest + margin);
end

function chosen = one_per_sample(residuals, M, tol, nS, nM)
  % The candidates within TOL, closest first, each scene and model sample
  % used once.
  within = find(residuals <= tol);
  [~, order] = sort(residuals(within));
  within = within(order);
  used_scene = false(1, nS);
  used_model = false(1, nM);
  take = false(1, numel(within));
  for j = 1:numel(within)
    s = M(1, within(j));  m = M(2, within(j));
    if ~used_scene(s) && ~used_model(m)
      take(j) = true;
      used_scene(s) = true;
      used_model(m) = true;
    end
  end
  chosen = sort(within(take));
end

function [R, t, ok] = fit_pose(from, to)
  % Least-squares rotation and translation with to ~ from * R' + t, no
  % reflection (Kabsch). OK is false when FROM is too close to a line for
  % the rotation to be determined.
  d = size(from, 2);
  mf = mean(from, 1);
  mt = mean(to, 1);
  A = bsxfun(@minus, from, mf);
  B = bsxfun(@minus, to, mt);
  spread = svd(A);
  ok = size(from, 1) >= 2 && (d == 1 || (numel(spread) >= d - 1 && spread(max(d - 1, 1)) > 1e-9 * spread(1)));
  if size(from, 1) < 3 && d > 2
    ok = false;
  end
  [U, ~, V] = svd(B' * A);
  D = eye(d);
  D(d, d) = sign(det(U * V'));
  if D(d, d) == 0
    D(d, d) = 1;
  end
  R = U * D * V';
  t = mt - mf * R';
end

function S = dense_payoff(M, DS, DM, params)
  % pairloom without its report.
  zS = zeros(1, size(DS, 1));
  zM = zeros(1, size(DM, 1));
  sigma = params.sigma;
  min_dist = params.min_dist;
  evalc('S = pairloom(M, DS, DM, sigma, zS, zM, min_dist);');
end

function [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff(M, DS, DM, params)
  if exist('pairloom_sparse') == 3  %#ok<EXIST>
    sigma = params.sigma;  min_dist = params.min_dist;
    threshold = params.threshold;  max_dist = params.max_dist;
    evalc(['[A_rows, A_cols, A_vals, A_cols_lookup] = ' ...
           'pairloom_sparse(M, DS, DM, sigma, min_dist, threshold, max_dist);']);
  else
    % Without the plug-in: the dense payoff, the locality bound applied,
    % then the layout.
    S = dense_payoff(M, DS, DM, params);
    if isfinite(params.max_dist)
      far = DS(M(1, :), M(1, :)) > params.max_dist | DM(M(2, :), M(2, :)) > params.max_dist;
      S(far) = 0;
    end
    [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S, params.threshold);
  end
end

function h = mean_spacing(DS)
  n = size(DS, 1);
  if n < 2
    error('tavrin_match:noSpread', ...
          'The scale cannot be derived from fewer than two scene samples: give ''Spacing'' (or ''Sigma'', ''MinDist'' and ''Tolerance'').');
  end
  % Column blocks, so that no copy of DS is made.
  nearest = zeros(n, 1);
  width = max(1, floor(2 ^ 22 / n));
  for first = 1:width:n
    cols = first:min(first + width - 1, n);
    D = DS(:, cols);
    D((0:numel(cols) - 1) * n + cols) = Inf;
    nearest(cols) = min(D, [], 1);
  end
  nearest = nearest(nearest > 0);
  if isempty(nearest)
    error('tavrin_match:noSpread', ...
          'The scene samples all lie at one place, so no spacing follows from them: give ''Spacing''.');
  end
  h = mean(nearest);
end

function v = pick(given, default)
  if isempty(given)
    v = default;
  else
    v = given;
  end
end

function X = check_points(X, name)
  if ~isnumeric(X) || ~isreal(X) || ndims(X) ~= 2 || issparse(X) || isempty(X) || ~all(isfinite(X(:)))
    error(['tavrin_match:invalid' name], ...
          '%s must be a real matrix with one sample per row, without NaN or Inf.', name);
  end
  % Integer coordinates are taken as doubles: integer classes have no
  % matrix products for the pose.
  if isinteger(X)
    X = double(X);
  end
end

function D = distances_of(given, X, have_points, name, point_name)
  if isempty(given)
    if ~have_points
      error('tavrin_match:usage', ...
            'Give the points P and Q, or their distances with ''DS'' and ''DM''.');
    end
    X = double(X);
    sq = sum(X .^ 2, 2);
    D = sqrt(max(bsxfun(@plus, sq, sq') - 2 * (X * X'), 0));
    D(1:size(D, 1) + 1:end) = 0;
    return;
  end
  D = given;
  % A finite sum means no NaN or Inf (an overflowing sum takes the
  % element-wise test), without a logical copy of D.
  if ~isnumeric(D) || ~isreal(D) || ~isa(D, 'double') || issparse(D) || ndims(D) ~= 2 ...
     || size(D, 1) ~= size(D, 2) || (~isempty(D) && min(D(:)) < 0) ...
     || (~isfinite(sum(D(:))) && ~all(isfinite(D(:))))
    error(['tavrin_match:invalid' name], ...
          '%s must be a real, full, square double matrix of non-negative finite distances between the samples of %s.', ...
          name, point_name);
  end
end

function [M, keep, duplicates] = check_candidates(C, nS, nM)
  if isempty(C)
    M = zeros(2, 0);  keep = zeros(1, 0);  duplicates = 0;
    return;
  end
  if ~isnumeric(C) || ~isreal(C) || ndims(C) ~= 2 || size(C, 1) ~= 2 || ~all(isfinite(C(:))) ...
     || any(C(:) ~= floor(C(:)))
    error('tavrin_match:invalidCandidates', ...
          'candidate_matches must be a 2-by-N matrix of whole sample numbers: the scene sample in row 1, the model sample in row 2.');
  end
  C = full(double(C));                 % the plug-ins take full doubles
  bad = find(C(1, :) < 1 | C(1, :) > nS, 1);
  if ~isempty(bad)
    error('tavrin_match:sceneSample', ...
          'candidate_matches(1, %d) = %d names no scene sample (1..%d).', bad, C(1, bad), nS);
  end
  bad = find(C(2, :) < 1 | C(2, :) > nM, 1);
  if ~isempty(bad)
    error('tavrin_match:modelSample', ...
          'candidate_matches(2, %d) = %d names no model sample (1..%d).', bad, C(2, bad), nM);
  end
  % The first of each set of equal columns, in the given order.
  [~, first] = unique(C(1, :) + nS * (C(2, :) - 1), 'first');
  keep = sort(reshape(first, 1, []));
  M = C(:, keep);
  duplicates = size(C, 2) - numel(keep);
end

function opts = parse_options(args)
  opts = struct('DS', [], 'DM', [], 'Spacing', [], 'Sigma', [], 'MinDist', [], 'Tolerance', [], ...
                'Rigid', [], 'MaxGroups', 10, 'MinSize', 3, 'Starts', 5, 'Toll', 1e-7, ...
                'MaxIters', [], 'Layout', 'auto', 'DenseLimit', 5000, 'Threshold', 1e-6, ...
                'MaxDist', Inf, 'Verbose', false);
  opts = name_value_options(opts, args, 'tavrin_match');
  for name = {'Spacing', 'Sigma', 'Tolerance'}
    v = opts.(name{1});
    if ~isempty(v) && ~(isnumeric(v) && isreal(v) && isscalar(v) && isfinite(v) && v > 0)
      error('tavrin_match:invalidOption', '%s must be a positive, finite number.', name{1});
    end
  end
  v = opts.MinDist;
  if ~isempty(v) && ~(isnumeric(v) && isreal(v) && isscalar(v) && isfinite(v) && v >= 0)
    error('tavrin_match:invalidOption', 'MinDist must be a non-negative, finite number.');
  end
  % The payoff's parameters, and the spacing they derive from, are taken
  % as doubles whatever their numeric class: pairloom and pairloom_sparse
  % take doubles only.
  for name = {'Spacing', 'Sigma', 'MinDist'}
    opts.(name{1}) = double(opts.(name{1}));
  end
  for name = {'Rigid', 'Verbose'}
    v = opts.(name{1});
    if ~isempty(v) && ~((islogical(v) || isnumeric(v)) && isscalar(v) && (v == 0 || v == 1))
      error('tavrin_match:invalidOption', '%s must be true or false.', name{1});
    end
  end
  opts.Verbose = logical(opts.Verbose);
  if ~ischar(opts.Layout) || ~any(strcmpi(opts.Layout, {'auto', 'dense', 'sparse'}))
    error('tavrin_match:invalidOption', 'Layout must be ''auto'', ''dense'' or ''sparse''.');
  end
  opts.Layout = lower(opts.Layout);
  opts.MaxGroups = count_option(opts.MaxGroups, 'MaxGroups', true);
  opts.MinSize = count_option(opts.MinSize, 'MinSize', false);
  opts.Starts = count_option(opts.Starts, 'Starts', false);
  if ~isempty(opts.MaxIters)
    opts.MaxIters = count_option(opts.MaxIters, 'MaxIters', false);
  end
  v = opts.Toll;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v >= 0)
    error('tavrin_match:invalidOption', 'Toll must be a real, non-negative number.');
  end
  v = opts.DenseLimit;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v >= 0)
    error('tavrin_match:invalidOption', 'DenseLimit must be a non-negative number.');
  end
  v = opts.Threshold;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && isfinite(v) && v >= 0)
    error('tavrin_match:invalidOption', 'Threshold must be a non-negative, finite number.');
  end
  opts.Threshold = double(v);
  v = opts.MaxDist;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v > 0)
    error('tavrin_match:invalidOption', 'MaxDist must be a positive number or Inf.');
  end
  opts.MaxDist = double(v);
end

function v = count_option(v, name, allow_inf)
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v >= 1 && (v == floor(v) || (allow_inf && v == Inf)))
    if allow_inf
      error('tavrin_match:invalidOption', '%s must be a positive whole number or Inf.', name);
    end
    error('tavrin_match:invalidOption', '%s must be a positive whole number.', name);
  end
  v = double(v);
end

%!shared P, Q, M, R
%! % A scene of 60 points, a model of 40 of them moved, 40 right and 20
%! % wrong candidates.
%! rand('seed', 1);
%! P = rand(60, 3);
%! a = 0.5;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
%! Q = (P(1:40, :) - 2) * R;
%! M = [1:40, 41:60; 1:40, 1:20];
%!test
%! % The right matches and the motion, with the parameters from the data.
%! r = tavrin_match(P, Q, M);
%! assert(r.status, 'ok');
%! assert(r.selected, 1:40);
%! assert(r.matches, M(:, 1:40));
%! assert(r.R, R, 1e-12);
%! assert(r.t, [2 2 2], 1e-12);
%! assert(max(r.residuals) < 1e-12);
%! assert(r.params.sigma, 1 / r.params.spacing ^ 2);
%!test
%! % Scaled inputs give the same selection; the parameters scale along.
%! r = tavrin_match(P, Q, M);
%! for f = [1e-3 1e3]
%!   s = tavrin_match(f * P, f * Q, M);
%!   assert(s.selected, r.selected);
%!   assert(s.params.spacing, f * r.params.spacing, 1e-12 * f);
%! end
%!test
%! % Duplicates are dropped and counted; indices name the first copies.
%! r = tavrin_match(P, Q, [M(:, [41:60 1:40]), M(:, 1:40)]);
%! assert(r.duplicates, 40);
%! assert(r.selected, 21:60);
%!test
%! % The groups are those of tavrin_groups on pairloom's payoff; the
%! % sparse layout selects the same matches.
%! r = tavrin_match(P, Q, M);
%! h = r.params.spacing;
%! D = @(X) sqrt(max(bsxfun(@plus, sum(X .^ 2, 2), sum(X .^ 2, 2)') - 2 * (X * X'), 0));
%! evalc('S = pairloom(M, D(P), D(Q), 1 / h ^ 2, zeros(1, 60), zeros(1, 40), h);');
%! g = tavrin_groups(S, 'Candidates', M, 'MaxGroups', 10);
%! assert({r.groups.matches}, {g.matches});
%! s = tavrin_match(P, Q, M, 'Layout', 'sparse');
%! assert(s.params.layout, 'sparse');
%! assert(s.selected, r.selected);
%!test
%! % Without points: the first group on the given distances.
%! D = @(X) sqrt(max(bsxfun(@plus, sum(X .^ 2, 2), sum(X .^ 2, 2)') - 2 * (X * X'), 0));
%! r = tavrin_match([], [], M, 'DS', D(P), 'DM', D(Q));
%! assert(r.params.rigid, false);
%! assert(r.selected, r.groups(1).matches);
%! assert(all(r.selected <= 40));
%!test
%! % Outcomes that select nothing, or no pose, say so with a warning.
%! warning('off', 'tavrin_match:none', 'local');
%! warning('off', 'tavrin_match:weak', 'local');
%! warning('off', 'tavrin_match:degenerate', 'local');
%! r = tavrin_match(P, Q, zeros(2, 0));
%! assert({r.status, r.selected}, {'none', zeros(1, 0)});
%! r = tavrin_match(P, Q, [1 1 1; 1 2 3]);          % all share scene sample 1
%! assert({r.status, r.selected}, {'none', zeros(1, 0)});
%! rand('seed', 4);
%! r = tavrin_match(P, Q, [ceil(60 * rand(1, 200)); ceil(40 * rand(1, 200))]);
%! assert({r.status, r.selected}, {'weak', zeros(1, 0)});
%! L = [(1:30)', zeros(30, 2)];                       % collinear samples
%! r = tavrin_match(L, L + 1, [1:30; 1:30]);
%! assert(r.status, 'degenerate');
%! assert(isempty(r.R) && all(isnan(r.residuals)));
%!warning <too few correct matches> tavrin_match(P, Q, [1:40; 2:40, 1]);
%!error <P must be a real matrix with one sample per row> tavrin_match([P(1:59, :); NaN 0 0], Q, M)
%!error <Q must have as many columns> tavrin_match(P, Q(:, 1:2), M)
%!error <candidate_matches\(2, 61\) = 41 names no model sample> tavrin_match(P, Q, [M, [1; 41]])
%!error <whole sample numbers> tavrin_match(P, Q, [1.5; 1])
%!error <all lie at one place> tavrin_match(ones(5, 3), ones(5, 3), [1; 1])
%!error <needs the points P and Q> tavrin_match([], [], M, 'DS', eye(60), 'DM', eye(40), 'Rigid', true)
%!error <Tolerance must be a positive, finite number> tavrin_match(P, Q, M, 'Tolerance', 0)
%!error <Unknown option 'Sigm'> tavrin_match(P, Q, M, 'Sigm', 1)

%!demo
%! % A wavy surface and a noisy, moved part of it; candidates from a
%! % descriptor of the local shape (the distances to the eight nearest
%! % samples), three per model sample.
%! rand('seed', 3);  randn('seed', 3);
%! u = 2 * rand(500, 2) - 1;
%! P = [u, 0.4 * sin(3 * u(:, 1)) .* cos(2 * u(:, 2))];
%! part = find(P(:, 1) > -0.3);
%! a = 0.7;  R = [cos(a) 0 sin(a); 0 1 0; -sin(a) 0 cos(a)];
%! Q = P(part, :) * R' + 0.002 * randn(numel(part), 3);
%! D = @(X) sqrt(max(bsxfun(@plus, sum(X .^ 2, 2), sum(X .^ 2, 2)') - 2 * (X * X'), 0));
%! shape = @(X) sort(D(X), 2)(:, 2:9)';
%! M = tavrin_candidates(shape(P), shape(Q), 3);
%! result = tavrin_match(P, Q, M, 'Verbose', true);
%! correct = part(result.matches(2, :))' == result.matches(1, :);
%! printf('%d of %d selected matches are right; rotation error %.2g\n', ...
%!        nnz(correct), numel(correct), norm(result.R' - R));
