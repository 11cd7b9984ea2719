function [groups, info] = tavrin_groups(varargin)
% TAVRIN_GROUPS  Mutually consistent groups of candidate matches, one after another.
%
%   groups = tavrin_groups(S)
%   groups = tavrin_groups(S, name, value, ...)
%   groups = tavrin_groups(make_S, name, value, ...)
%   groups = tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, name, value, ...)
%   [groups, info] = tavrin_groups(...)
%
%   Extracts groups of mutually consistent strategies (candidate matches)
%   from a payoff matrix, the strongest first: it runs the dynamics, takes
%   the support of the final population (entries > 0) as a group, removes
%   the group's matches (and, with 'Candidates', every match that conflicts
%   with them) and runs again on what is left.
%
%   Dense payoff S (N-by-N, as pairloom builds it): each run is tavrin
%   from the barycenter of the remaining matches. A sparse host matrix S,
%   or the four arrays of the sparse payoff layout (see
%   sparse_payoff_layout), take the sparse path: each group is the best,
%   by payoff x'*S*x, of 'Starts' runs of tavrin_sparse from the remaining
%   matches with the highest total payoff, each start outside the groups
%   that the earlier starts of the same round found.
%
%   Arguments:
%     S              N-by-N real double matrix, full or sparse, meant to be
%                    symmetric with a zero diagonal (pairloom's output).
%     make_S         a function handle that returns S, e.g.
%                    @() pairloom(...): the payoff is then built inside
%                    tavrin_groups, which clears the rows and columns of the
%                    removed matches in S itself instead of in a copy (one
%                    N-by-N matrix in memory instead of two).
%     A_rows, A_cols, A_vals, A_cols_lookup
%                    the sparse payoff layout of an N-by-N payoff (int32,
%                    int32, double, int32; tavrin_sparse's arguments),
%                    N = numel(A_cols_lookup).
%
%   Options (name-value pairs, names in any case; or one struct):
%     'Candidates'  2-by-N candidate matches (row 1 scene sample, row 2
%                   model sample, as for pairloom), default none. When
%                   given, removing a group also removes every remaining
%                   match that shares a scene or a model sample with one
%                   of its matches: such a match can never join the later
%                   groups consistently. Without it only the group's own
%                   matches are removed.
%     'MaxGroups'   positive whole number or Inf, default 5.
%     'MinSize'     positive whole number, default 3: extraction stops at
%                   the first group with fewer matches (not reported).
%     'Starts'      positive whole number, default 5: runs per group on the
%                   sparse path (ignored on the dense path).
%     'Toll'        tolerance of each run, default 1e-7 (see tavrin).
%     'MaxIters'    step cap of each run, default max(10000, 20*N).
%     'Verbose'     logical, default false: print one line per group.
%
%   Output:
%     groups   K-by-1 struct array (K <= MaxGroups, 0-by-1 when no group
%              qualifies), in the order found, with fields
%                matches  1-by-g indices of the group's matches into 1..N,
%                         ascending;
%                pop      1-by-g their shares in the final population;
%                payoff   x'*S*x of that population (the mean payoff);
%                iters    steps of the run that found it;
%                err      its final equilibrium error;
%                start    the start match of that run (sparse path), or
%                         NaN (dense path: the barycenter).
%              A group needs a positive payoff, hence at least two matches.
%     info     struct: stop ('MaxGroups', 'MinSize' when a group was too
%              small or had no positive payoff, or 'empty' when no match
%              was left); remaining (1-by-r matches never assigned nor
%              removed); time_solver (seconds inside tavrin or
%              tavrin_sparse); time_payoff (seconds inside make_S, else
%              0); time_total.
%
%   Cost: the dense path runs on S itself for the first group and on one
%   working copy of S, with the removed rows and columns cleared, for the
%   later ones (no copy with make_S). The sparse path clears the removed
%   matches' entries in a copy of A_vals; it expects a symmetric layout
%   (each (i, j, v) stored with (j, i, v)), as tavrin_sparse does.
%
%   Errors (identifiers tavrin_groups:...): usage; invalidS (S not a real,
%   square double matrix); invalidLayout (layout arrays of the wrong class
%   or length, or indices outside 0..N-1); invalidCandidates (not 2-by-N
%   positive whole numbers); unknownOption; invalidOption; nonFinite (a
%   group whose payoff is NaN or Inf: S holds NaN or Inf among its
%   matches). A fault that tavrin, tavrin_sparse or sparse_payoff_layout
%   finds ends under tavrin_groups: with their mnemonic and message, e.g.
%   tavrin_groups:ungroupedEntries (a layout entry outside its column's
%   run) or tavrin_groups:outOfMemory; errors raised inside make_S are
%   its own.
%
%   Example:
%     % Three matches that agree with each other and one that agrees with
%     % none; the first and the last share a scene sample.
%     S = [0 1 1 0; 1 0 1 0; 1 1 0 0; 0 0 0 0];
%     groups = tavrin_groups(S, 'Candidates', [1 2 3 1; 1 2 3 4]);
%     groups(1).matches      % [1 2 3]
%
%   See also TAVRIN_MATCH, TAVRIN, TAVRIN_SPARSE, PAIRLOOM, SPARSE_PAYOFF_LAYOUT.

  t_total = tic;
  if nargin < 1
    error('tavrin_groups:usage', ...
          'Usage: groups = tavrin_groups(S, name, value, ...) or tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, name, value, ...).');
  end
  own = false;                         % S built here from make_S
  time_payoff = 0;
  if isa(varargin{1}, 'int32')
    if nargin < 4
      error('tavrin_groups:usage', ...
            'The sparse layout takes four arrays: tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, ...).');
    end
    layout = check_layout(varargin{1:4});
    n = layout.n;
    option_args = varargin(5:end);
    sparse_path = true;
  else
    S = varargin{1};
    own = isa(S, 'function_handle');
    if own
      t = tic;
      S = S();                         % built here: cleared in place, no copy
      time_payoff = toc(t);
    end
    if ~isnumeric(S) || ~isreal(S) || ~isa(S, 'double') || ndims(S) ~= 2 || size(S, 1) ~= size(S, 2)
      error('tavrin_groups:invalidS', ...
            'S must be a real, square double matrix (the payoff of pairloom).');
    end
    n = size(S, 1);
    option_args = varargin(2:end);
    sparse_path = issparse(S);
    if sparse_path
      [r, c, v, l] = call_as('tavrin_groups', @sparse_payoff_layout, S, 0);
      layout = check_layout(r, c, v, l);
      clear S;
    end
  end
  opts = parse_options(option_args, n);
  if own && opts.Verbose
    fprintf('tavrin_groups: payoff %d-by-%d built in %.1f ms\n', n, n, 1e3 * time_payoff);
  end

  groups = repmat(struct('matches', zeros(1, 0), 'pop', zeros(1, 0), 'payoff', 0, ...
                         'iters', 0, 'err', 0, 'start', NaN), 0, 1);
  alive = true(1, n);
  time_solver = 0;
  stop = 'MaxGroups';
  work = [];                           % the dense working copy, made when needed
  while numel(groups) < opts.MaxGroups
    if ~any(alive)
      stop = 'empty';
      break;
    end
    if sparse_path
      [group, seconds] = sparse_group(layout, alive, opts);
    elseif isempty(work)
      [group, seconds] = dense_group(S, alive, opts);
    else
      [group, seconds] = dense_group(work, alive, opts);
    end
    time_solver = time_solver + seconds;
    if ~isfinite(group.payoff)
      error('tavrin_groups:nonFinite', ...
            'The payoff of a group is NaN or Inf: S holds NaN or Inf entries among its matches.');
    end
    if numel(group.matches) < opts.MinSize || ~(group.payoff > 0)
      stop = 'MinSize';
      break;
    end
    groups(end + 1, 1) = group;  %#ok<AGROW>

    % Remove the group and the matches that conflict with it.
    removed = false(1, n);
    removed(group.matches) = true;
    if ~isempty(opts.Candidates)
      scene = opts.Candidates(1, :);  model = opts.Candidates(2, :);
      used_scene = false(1, max(scene));  used_scene(scene(group.matches)) = true;
      used_model = false(1, max(model));  used_model(model(group.matches)) = true;
      removed = removed | used_scene(scene) | used_model(model);
    end
    removed = removed & alive;
    alive = alive & ~removed;
    if opts.Verbose
      fprintf('tavrin_groups: group %d: %d matches, payoff %.4g, %d steps (error %.2g); %d removed, %d left\n', ...
              numel(groups), numel(group.matches), group.payoff, group.iters, group.err, ...
              nnz(removed), nnz(alive));
    end
    if numel(groups) >= opts.MaxGroups
      break;
    end
    if sparse_path
      % Cleared here, not in a helper, so that A_vals is copied once (a
      % helper that changed it would copy it at every call).
      [cleared, less, found, mirrored] = mirror_positions(layout, removed);
      layout.mirrored = mirrored;
      if found
        layout.vals(cleared) = 0;
        layout.total = layout.total - less;
      else
        layout = filter_strategies(layout, alive);
      end
    elseif own
      S(removed, :) = 0;               % S is this function's own: in place
      S(:, removed) = 0;
    else
      if isempty(work)
        work = S;                      % the one copy: the caller's S stays as given
      end
      work(removed, :) = 0;
      work(:, removed) = 0;
    end
  end
  if opts.Verbose
    fprintf('tavrin_groups: %d groups (stop: %s), %.1f ms in the solver of %.1f ms\n', ...
            numel(groups), stop, 1e3 * time_solver, 1e3 * toc(t_total));
  end
  info = struct('stop', stop, 'remaining', find(alive), 'time_solver', time_solver, ...
                'time_payoff', time_payoff, 'time_total', toc(t_total));
end

function [group, seconds] = dense_group(A, alive, opts)
  % tavrin from the barycenter of the remaining matches; the removed ones
  % have cleared rows and columns in A, so they never enter the support.
  n = numel(alive);
  x = zeros(1, n);
  x(alive) = 1 / nnz(alive);
  % A remaining set without payoffs ends the extraction here (no group),
  % so tavrin's warning about it is not passed on.
  quiet = warning('off', 'tavrin:zeroPayoff');
  restore = onCleanup(@() warning(quiet));
  t = tic;
  [iters, err, pop] = call_as('tavrin_groups', @tavrin, A, x, opts.Toll, opts.MaxIters);
  seconds = toc(t);
  members = find(pop > 0);
  w = pop(members);
  group = struct('matches', members, 'pop', w, 'payoff', w * A(members, members) * w', ...
                 'iters', iters, 'err', err, 'start', NaN);
end

function [group, seconds] = sparse_group(layout, alive, opts)
  % The best of several tavrin_sparse runs, started from the remaining
  % matches with the highest total payoff, each outside the supports
  % already found this round.
  n = layout.n;
  total = layout.total;
  total(~alive) = -Inf;
  [~, order] = sort(total, 'descend');
  order = order(1:nnz(alive));
  covered = false(1, n);
  group = [];
  quiet = warning('off', 'tavrin_sparse:zeroPayoff');
  restore = onCleanup(@() warning(quiet));
  seconds = 0;
  runs = 0;
  for start = order
    if runs >= opts.Starts
      break;
    end
    if covered(start)
      continue;
    end
    t = tic;
    [iters, err, x] = call_as('tavrin_groups', @tavrin_sparse, layout.rows, layout.cols, layout.vals, ...
                              layout.lookup, n, start, opts.Toll, opts.MaxIters);
    seconds = seconds + toc(t);
    runs = runs + 1;
    members = find(x > 0);
    covered(members) = true;
    w = x(members);
    payoff = w * support_payoff(layout, members) * w';
    if isempty(group) || payoff > group.payoff || (isnan(group.payoff) && ~isnan(payoff))
      group = struct('matches', members, 'pop', w, 'payoff', payoff, ...
                     'iters', iters, 'err', err, 'start', start);
    end
  end
end

function B = support_payoff(layout, members)
  % The payoff among MEMBERS, read from their column runs.
  g = numel(members);
  first = double(layout.lookup(members)) + 1;
  len = layout.counts(members);
  pos = zeros(1, sum(len));
  col = zeros(1, sum(len));
  at = 0;
  for j = 1:g
    pos(at + (1:len(j))) = first(j) + (0:len(j) - 1);
    col(at + (1:len(j))) = j;
    at = at + len(j);
  end
  local = zeros(1, layout.n);
  local(members) = 1:g;
  row = local(double(layout.rows(pos)) + 1);
  keep = row > 0;
  B = full(sparse(row(keep), col(keep), layout.vals(pos(keep)), g, g));
end

function [cleared, less, found, mirrored] = mirror_positions(layout, removed)
  % The positions (1-based) of the REMOVED matches' entries: their own
  % columns' runs and the mirror entries in the other columns, found by
  % bisection in those runs (rows ascend in each run of pairloom_sparse's
  % and sparse_payoff_layout's layouts); LESS, what the other columns'
  % totals lose. FOUND is false when a mirror is missing (a layout that is
  % not symmetric, or unsorted runs: MIRRORED turns false), or when one
  % pass over the layout is cheaper than the bisection: the caller filters
  % instead.
  cleared = zeros(1, 0);
  mirrored = layout.mirrored;
  less = zeros(1, layout.n);
  gone = find(removed);
  len = layout.counts(gone);
  gone = gone(len > 0);
  len = len(len > 0);
  found = true;
  if isempty(gone)
    return;
  end
  found = layout.mirrored && sum(len) * ceil(log2(max(layout.counts) + 1)) < numel(layout.vals);
  if ~found
    return;
  end
  % Positions (0-based) of the removed columns' entries, run by run.
  first = double(layout.lookup(gone));
  step = ones(1, sum(len));
  heads = cumsum([1, len(1:end - 1)]);
  step(heads) = first - [0, first(1:end - 1) + len(1:end - 1) - 1];
  own = cumsum(step);
  owner = zeros(1, numel(own));
  owner(heads) = 1;
  owner = gone(cumsum(owner)) - 1;               % 0-based column of each entry
  other = double(layout.rows(own + 1));          % its row: the column holding the mirror
  % Lower bound of row OWNER in the run of column OTHER.
  lo = double(layout.lookup(other + 1));
  hi = lo + layout.counts(other + 1);
  last = hi;
  while any(lo < hi)
    mid = floor((lo + hi) / 2);
    open = lo < hi;
    below = false(size(lo));
    below(open) = double(layout.rows(mid(open) + 1)) < owner(open);
    lo(below) = mid(below) + 1;
    shrink = open & ~below;
    hi(shrink) = mid(shrink);
  end
  hit = lo < last;
  hit(hit) = double(layout.rows(lo(hit) + 1)) == owner(hit);
  found = all(hit);
  mirrored = found;
  if found
    cleared = [own, lo] + 1;
    less = accumarray(other(:) + 1, layout.vals(lo + 1)', [layout.n 1])';
  end
end

function layout = filter_strategies(layout, alive)
  % The layout without the entries of removed rows and columns; indices
  % stay as they are, so a removed match is an empty row and column.
  keep = alive(double(layout.rows) + 1) & alive(double(layout.cols) + 1);
  % Column j's run now starts where its first kept entry lands: after the
  % kept entries that lay before its old start.
  before = [0, cumsum(keep)];
  layout.lookup = int32(before(double(layout.lookup) + 1));
  layout.rows = layout.rows(keep);
  layout.cols = layout.cols(keep);
  layout.vals = layout.vals(keep);
  if layout.in_order
    layout.counts = diff([double(layout.lookup), numel(layout.vals)]);
    running = [0, cumsum(layout.vals)];
    first = double(layout.lookup) + 1;
    layout.total = running(first + layout.counts) - running(first);
  else
    layout.counts = accumarray(double(layout.cols(:)) + 1, 1, [layout.n 1])';
    layout.total = accumarray(double(layout.cols(:)) + 1, layout.vals(:), [layout.n 1])';
  end
end

function layout = check_layout(A_rows, A_cols, A_vals, A_cols_lookup)
  if ~isa(A_rows, 'int32') || ~isa(A_cols, 'int32') || ~isa(A_cols_lookup, 'int32') ...
     || ~isa(A_vals, 'double') || ~isreal(A_vals) || issparse(A_vals)
    error('tavrin_groups:invalidLayout', ...
          'A_rows, A_cols and A_cols_lookup must be int32 arrays and A_vals a real, full double array.');
  end
  nz = numel(A_rows);
  n = numel(A_cols_lookup);
  if numel(A_cols) ~= nz || numel(A_vals) ~= nz
    error('tavrin_groups:invalidLayout', 'A_rows, A_cols and A_vals must have the same number of elements.');
  end
  if nz > 0 && (min(A_rows(:)) < 0 || max(A_rows(:)) >= n || min(A_cols(:)) < 0 || max(A_cols(:)) >= n)
    error('tavrin_groups:invalidLayout', 'The layout''s row and column indices must lie in 0..N-1, N = numel(A_cols_lookup).');
  end
  if n > 0 && (min(A_cols_lookup(:)) < 0 || max(A_cols_lookup(:)) > nz)
    error('tavrin_groups:invalidLayout', 'A_cols_lookup must hold positions in 0..nnz.');
  end
  layout = struct('rows', reshape(A_rows, 1, nz), 'cols', reshape(A_cols, 1, nz), ...
                  'vals', reshape(A_vals, 1, nz), 'lookup', reshape(A_cols_lookup, 1, n), 'n', n);
  % Each column's run: it starts at its lookup value and holds all of the
  % column's entries (tavrin_sparse rejects layouts where it does not).
  % Runs in column order, as sparse_payoff_layout and pairloom_sparse
  % write them, give their lengths from the lookup alone.
  in_order = n > 0 && all(diff(double(layout.lookup)) >= 0);
  if in_order
    layout.counts = diff([double(layout.lookup), nz]);
  else
    layout.counts = accumarray(double(layout.cols(:)) + 1, 1, [n 1])';
  end
  if nz > 0
    last = double(layout.lookup) + layout.counts;
    has = layout.counts > 0;
    if any(last(has) > nz) || any(layout.cols(double(layout.lookup(has)) + 1) ~= find(has) - 1) ...
       || any(layout.cols(last(has)) ~= find(has) - 1)
      error('tavrin_groups:invalidLayout', ...
            'Each column''s stored entries must form one run starting at its A_cols_lookup position.');
    end
  end
  % Each match's total payoff orders the starts of the sparse path.
  if in_order
    running = [0, cumsum(layout.vals)];
    first = double(layout.lookup) + 1;
    layout.total = running(first + layout.counts) - running(first);
  else
    layout.total = accumarray(double(layout.cols(:)) + 1, layout.vals(:), [n 1])';
  end
  % Removal clears entries in place where it finds each entry's mirror by
  % bisection (rows ascending in each run); where it does not, it filters.
  layout.mirrored = true;
  layout.in_order = in_order;
end

function opts = parse_options(args, n)
  opts = struct('Candidates', [], 'MaxGroups', 5, 'MinSize', 3, 'Starts', 5, ...
                'Toll', 1e-7, 'MaxIters', max(10000, 20 * n), 'Verbose', false);
  opts = name_value_options(opts, args, 'tavrin_groups');
  c = opts.Candidates;
  if ~isempty(c) || ~isnumeric(c)
    if ~isnumeric(c) || ~isreal(c) || size(c, 1) ~= 2 || size(c, 2) ~= n || ndims(c) ~= 2 ...
       || any(~isfinite(c(:))) || any(c(:) < 1) || any(c(:) ~= floor(c(:)))
      error('tavrin_groups:invalidCandidates', ...
            'Candidates must be a 2-by-N matrix of sample numbers (positive whole numbers), N = %d.', n);
    end
    opts.Candidates = double(c);
  end
  opts.MaxGroups = count_option(opts.MaxGroups, 'MaxGroups', true);
  opts.MinSize = count_option(opts.MinSize, 'MinSize', false);
  opts.Starts = count_option(opts.Starts, 'Starts', false);
  opts.MaxIters = count_option(opts.MaxIters, 'MaxIters', false);
  v = opts.Toll;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v >= 0)
    error('tavrin_groups:invalidOption', 'Toll must be a real, non-negative number.');
  end
  opts.Toll = double(v);
  v = opts.Verbose;
  if ~((islogical(v) || isnumeric(v)) && isscalar(v) && (v == 0 || v == 1))
    error('tavrin_groups:invalidOption', 'Verbose must be true or false.');
  end
  opts.Verbose = logical(v);
end

function v = count_option(v, name, allow_inf)
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v >= 1 && (v == floor(v) || (allow_inf && v == Inf)))
    if allow_inf
      error('tavrin_groups:invalidOption', '%s must be a positive whole number or Inf.', name);
    end
    error('tavrin_groups:invalidOption', '%s must be a positive whole number.', name);
  end
  v = double(v);
end

%!shared S, C
%! % Two groups of three matches that agree within each group, and a match
%! % that conflicts with the first group (it shares scene sample 1).
%! B = ones(3) - eye(3);
%! S = blkdiag(B, 0.5 * B, 0);
%! S(7, 4:6) = 0.5;  S(4:6, 7) = 0.5;
%! C = [1 2 3 4 5 6 1; 1 2 3 4 5 6 7];
%!test
%! % Strongest group first; the conflicting match goes with the first group.
%! [g, info] = tavrin_groups(S, 'Candidates', C);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%! assert([g.payoff], [2/3 1/3], 1e-12);
%! assert(info.stop, 'empty');
%! assert(info.remaining, zeros(1, 0));
%! % Without the candidates, match 7 joins the second group.
%! g = tavrin_groups(S);
%! assert({g.matches}, {[1 2 3], [4 5 6 7]});
%!test
%! % A handle that builds S gives the same groups, S cleared in place.
%! g = tavrin_groups(@() S, 'Candidates', C);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%!test
%! % The sparse layout and a sparse S give the same groups.
%! [r, c, v, l] = sparse_payoff_layout(S);
%! g = tavrin_groups(r, c, v, l, 'Candidates', C);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%! g = tavrin_groups(sparse(S), 'candidates', C, 'Starts', 1);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%!test
%! % Removal in place (rows ascending in each run) and by filtering (the
%! % same layout with each run reversed) give the same groups.
%! rand('seed', 8);
%! A = rand(40);  A = A + A';  A(A < 1.3) = 0;  A(1:41:end) = 0;
%! [r, c, v, l] = sparse_payoff_layout(A);
%! g = tavrin_groups(r, c, v, l, 'MaxGroups', 4);
%! order = zeros(size(r));
%! counts = accumarray(double(c') + 1, 1, [40 1])';
%! for j = find(counts)
%!   order(l(j) + (1:counts(j))) = l(j) + (counts(j):-1:1);
%! end
%! h = tavrin_groups(r(order), c(order), v(order), l, 'MaxGroups', 4);
%! assert(numel(g), 4);
%! assert({g.matches}, {h.matches});
%! assert([g.payoff], [h.payoff], 1e-12);
%!test
%! % The first dense group is tavrin's support from the barycenter.
%! rand('seed', 5);
%! A = rand(30);  A = A + A';  A(1:31:end) = 0;  A(A < 1.2) = 0;
%! [~, ~, pop] = tavrin(A, ones(1, 30) / 30, 1e-7, 10000);
%! g = tavrin_groups(A, 'MaxGroups', 1, 'MinSize', 1);
%! assert(g.matches, find(pop > 0));
%! assert(g.pop, pop(pop > 0));
%!test
%! % Stops: MaxGroups, MinSize, nothing left, all matches conflicting.
%! [g, info] = tavrin_groups(S, 'MaxGroups', 1);
%! assert(numel(g), 1);  assert(info.stop, 'MaxGroups');
%! [g, info] = tavrin_groups(S, 'MinSize', 4);
%! assert(numel(g), 0);  assert(info.stop, 'MinSize');
%! [g, info] = tavrin_groups(zeros(0, 0));
%! assert(size(g), [0 1]);  assert(info.stop, 'empty');
%! [g, info] = tavrin_groups(zeros(4), 'Candidates', [1 1 1 1; 1 2 3 4]);
%! assert(numel(g), 0);  assert(info.stop, 'MinSize');
%!error <S must be a real, square double matrix> tavrin_groups(ones(2, 3))
%!error <Candidates must be a 2-by-N matrix> tavrin_groups(eye(3), 'Candidates', [1 2; 1 2])
%!error <Unknown option 'Group'> tavrin_groups(eye(3), 'Group', 2)
%!error <MaxGroups must be a positive whole number or Inf> tavrin_groups(eye(3), 'MaxGroups', 0)
%!error <payoff of a group is NaN> tavrin_groups([0 NaN; NaN 0])
%!error <indices must lie in 0..N-1> tavrin_groups(int32([0 5]), int32([1 0]), [1 1], int32([0 1]))
%!error id=tavrin_groups:ungroupedEntries tavrin_groups(int32([0 0]), int32([0 0]), [1 1], int32(1))

%!demo
%! % Two objects' worth of consistent matches among outliers: two groups.
%! rand('seed', 2);
%! N = 60;  S = 0.05 * rand(N);  S = (S + S') / 2;
%! S(1:10, 1:10) = 1;  S(21:28, 21:28) = 0.8;  S(1:N + 1:end) = 0;
%! [groups, info] = tavrin_groups(S, 'Verbose', true);
%! disp({groups.matches}');
