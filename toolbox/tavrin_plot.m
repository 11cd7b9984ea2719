function h = tavrin_plot(result, P, Q, varargin)
% TAVRIN_PLOT  Figure of a registration: the matches and the model moved by the pose.
%
%   h = tavrin_plot(result, P, Q)
%   h = tavrin_plot(result, P, Q, candidate_matches)
%   h = tavrin_plot(..., name, value, ...)
%
%   Draws what tavrin_match found between the scene P and the model Q in
%   two panels:
%     left   the scene (grey), and the model (blue) set beside it (brought
%            into the scene's frame by the pose when there is one, then
%            shifted to the right of the scene), with a subset of the
%            matches, one line each: the selected matches on top, in the
%            colour of the group that holds them (black when none does;
%            green where right and red where wrong when 'Correct' is
%            given), and the groups' other members, which the pose
%            rejects, faint in their group's colour. Right matches of a
%            good pose are parallel lines; wrong ones cross them;
%     right  the scene (grey) and the model moved by the pose onto it
%            (blue): where the pose is right, the two clouds lie on one
%            surface.
%   Both panels are drawn in the plane: points of 3 coordinates as the
%   view sees them ('View': by default Octave's, azimuth -37.5 and
%   elevation 30 degrees), so that the figure reads the same on screen
%   and in files of every toolkit, gnuplot's without a display too. Large
%   clouds are drawn thinned (MaxPoints), so that a figure of 10^6 points
%   stays readable and quick.
%
%   Arguments:
%     result             the struct tavrin_match returns (the fields
%                        selected, matches, groups, R, t, status are read).
%     P                  nS-by-d real matrix of the scene samples, one per
%                        row, d = 2 or 3: the P given to tavrin_match.
%     Q                  nM-by-d, the model samples: the Q given to it.
%     candidate_matches  optional 2-by-N, the candidates given to
%                        tavrin_match: the groups' matches index them, so
%                        without them only the selected matches are drawn;
%                        default result.candidates where the result holds
%                        them (tavrin_match from the points alone).
%
%   Options (name-value pairs, names in any case):
%     'Parent'    a figure (cleared, both panels drawn in it), one axes
%                 (the matches panel only) or two axes (one panel in each);
%                 default a new figure, invisible when Octave has no
%                 display (print still writes it).
%     'MaxLines'  the most match lines drawn, default 60: up to two
%                 thirds of them selected matches, the rest the groups'
%                 other members (either takes what the other leaves), each
%                 an evenly spaced subset when there are more (no
%                 randomness: the same figure every time).
%     'MaxPoints' the most points drawn of each cloud, default 2000: an
%                 evenly spaced subset of the rows when there are more.
%     'Title'     the matches panel's title, default the matches selected,
%                 the status and the number of groups.
%     'Correct'   a logical vector, one entry per candidate (true where the
%                 candidate is known to be right): colours the selected
%                 matches green (right) and red (wrong).
%     'View'      for points of 3 coordinates, where they are seen from:
%                 3 (default: azimuth -37.5, elevation 30), [azimuth
%                 elevation] in degrees (as view takes them), or 2: the top
%                 view, the first two coordinates (clearer for surfaces
%                 that a height describes).
%
%   Output: a struct of graphics handles:
%     figure    the figure;
%     axes      1-by-2 (matches panel, pose panel), or 1-by-1 with one
%               'Parent' axes;
%     scene     the scene's points in each panel (1-by-numel(axes)), as
%               drawn in the plane;
%     model     the model's points beside the scene;
%     groups    1-by-G lines, group g's other members (empty data when
%               none are drawn);
%     selected  the selected matches' lines: one per group, then one for
%               those of no group, or [right wrong] with 'Correct';
%     moved     the model moved by the pose (empty without a pose panel
%               or without a pose).
%
%   Errors (identifiers tavrin_plot:...): usage; invalidResult (not a
%   struct with the fields of tavrin_match's result); invalidP, invalidQ
%   (not a real matrix of 2 or 3 columns, or columns that differ);
%   invalidCandidates (not 2-by-N, or a sample number out of range, or
%   fewer candidates than the result's indices need); unknownOption;
%   invalidOption.
%
%   Example:
%     rand('seed', 1);
%     P = rand(60, 3);
%     a = 0.5;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
%     Q = (P(1:40, :) - 2) * R;                  % model: part of the scene, moved
%     M = [1:40, 41:60; 1:40, 1:20];             % 40 right, 20 wrong candidates
%     result = tavrin_match(P, Q, M);
%     h = tavrin_plot(result, P, Q, M, 'Correct', [true(1, 40), false(1, 20)]);
%     print(h.figure, 'match.png', '-dpng');
%
%   h = tavrin_plot(result, VS, FS, VM, FM) draws a tavrin_correspond
%   result by colour transfer: the scene's coordinates as colours, carried
%   to the model through the map (options 'Parent', 'Rival', 'Title', 'View').
%
%   See also TAVRIN_MATCH, TAVRIN_GROUPS, TAVRIN_CANDIDATES, TAVRIN_CORRESPOND.

  % A result of tavrin_correspond: h = tavrin_plot(result, VS, FS, VM, FM, ...)
  % draws the correspondence by colour transfer (help of plot_correspondence).
  if nargin >= 1 && isstruct(result) && isfield(result, 'rival_map')
    h = plot_correspondence(result, P, Q, varargin{:});
    return;
  end
  usage = 'Usage: h = tavrin_plot(result, P, Q, candidate_matches, name, value, ...).';
  if nargin < 3
    error('tavrin_plot:usage', usage);
  end
  M = [];
  if ~isempty(varargin) && ~ischar(varargin{1})
    M = varargin{1};
    varargin = varargin(2:end);
  end
  opts = read_options(varargin, usage);
  check_result(result);
  if isempty(M) && isfield(result, 'candidates')
    M = result.candidates;
  end
  P = check_points('P', P);
  Q = check_points('Q', Q);
  if size(Q, 2) ~= size(P, 2)
    error('tavrin_plot:invalidQ', 'Q must have as many columns (coordinates) as P.');
  end
  M = check_candidates(M, result, size(P, 1), size(Q, 1));
  N = max([size(M, 2), result.selected(:)']);
  if ~isempty(opts.Correct) && numel(opts.Correct) < N
    error('tavrin_plot:invalidOption', ...
          'Correct must hold one true or false per candidate (%d at least).', N);
  end

  [lines_of_groups, chosen] = lines_drawn(result, M, opts.MaxLines);
  shown_P = spaced(size(P, 1), min(size(P, 1), opts.MaxPoints));
  shown_Q = spaced(size(Q, 1), min(size(Q, 1), opts.MaxPoints));
  pose = ~isempty(result.R) && ~isempty(result.t);
  [f, ax] = panels(opts.Parent);
  h = struct('figure', f, 'axes', ax, 'scene', [], 'model', [], 'groups', [], 'selected', [], 'moved', []);

  % --- the matches panel ---
  if pose
    home = Q * result.R' + repmat(result.t(:)', size(Q, 1), 1);
  else
    home = Q - repmat(mean(Q, 1), size(Q, 1), 1) + repmat(mean(P, 1), size(Q, 1), 1);
  end
  % The matches panel is drawn in the plane: points in space as the view
  % sees them, and the model set to the right of the scene there, so that
  % the lines of right matches run side by side across the gap.
  [S, B] = side_by_side(P, home, opts.View);
  a = ax(1);
  hold(a, 'on');
  colours = group_colours();
  G = numel(lines_of_groups);
  drawn = cell(1, G);
  h.scene = draw_points(a, S(shown_P, :), '.', scene_colour(), 3);
  h.model = draw_points(a, B(shown_Q, :), '.', model_colour(), 3);
  for g = G:-1:1
    % The rejected members faint: their colour mixed with white.
    pairs = lines_of_groups{g};
    drawn{g} = draw_segments(a, S, B, pairs, 0.35 * colour_of(g, colours) + 0.65, 0.5);
  end
  h.groups = [drawn{:}];
  pairs = result.matches(:, chosen);
  if isempty(opts.Correct)
    owner = owning_group(result, chosen);
    h.selected = zeros(1, G + 1);
    for g = 1:G + 1
      colour = [0 0 0];
      if g <= G
        colour = colour_of(g, colours);
      end
      h.selected(g) = draw_segments(a, S, B, pairs(:, owner == mod(g, G + 1)), colour, 1.5);
    end
  else
    right = logical(opts.Correct(result.selected(chosen)));
    right = right(:)';
    h.selected = [draw_segments(a, S, B, pairs(:, right), [0.1 0.65 0.1], 1.5), ...
                  draw_segments(a, S, B, pairs(:, ~right), [0.9 0.1 0.1], 1.5)];
  end
  hold(a, 'off');
  finish_axes(a, [S; B], 2);
  if isempty(opts.Title)
    opts.Title = sprintf('%d matches selected (%s), %d groups', numel(result.selected), result.status, G);
    if G == 0
      opts.Title = sprintf('no groups (%s)', result.status);
    end
  end
  title(a, opts.Title, 'fontsize', 10);
  xlabel(a, 'scene | model beside it', 'fontsize', 9);

  % --- the pose panel: the scene and the moved model, seen the same way ---
  [S, H] = seen_in_plane(P, home, opts.View);
  if numel(ax) > 1
    a = ax(2);
    hold(a, 'on');
    h.scene(2) = draw_points(a, S(shown_P, :), '.', scene_colour(), 3);
    if pose
      h.moved = draw_points(a, H(shown_Q, :), '.', model_colour(), 3);
      title(a, pose_title(result), 'fontsize', 10);
      finish_axes(a, [S; H], 2);
    else
      title(a, 'no pose', 'fontsize', 10);
      finish_axes(a, S, 2);
    end
    hold(a, 'off');
    xlabel(a, 'scene and model moved by the pose', 'fontsize', 9);
  end
end

function opts = read_options(args, usage)
  opts = struct('Parent', [], 'MaxLines', 60, 'MaxPoints', 2000, 'Title', '', 'Correct', [], 'View', 3);
  names = fieldnames(opts);
  if mod(numel(args), 2) ~= 0
    error('tavrin_plot:usage', usage);
  end
  for k = 1:2:numel(args)
    if ~ischar(args{k})
      error('tavrin_plot:unknownOption', 'Options are name-value pairs: the name must be text.');
    end
    name = names(strcmpi(names, args{k}));
    if isempty(name)
      error('tavrin_plot:unknownOption', 'Unknown option ''%s'' (options: Parent, MaxLines, MaxPoints, Title, Correct, View).', ...
            args{k});
    end
    opts.(name{1}) = args{k + 1};
  end
  m = opts.MaxLines;
  if ~isnumeric(m) || ~isreal(m) || ~isscalar(m) || ~(m >= 0) || m ~= floor(m)
    error('tavrin_plot:invalidOption', 'MaxLines must be a whole number, 0 or more.');
  end
  opts.MaxLines = double(m);
  m = opts.MaxPoints;
  if ~isnumeric(m) || ~isreal(m) || ~isscalar(m) || ~(m >= 1) || m ~= floor(m)
    error('tavrin_plot:invalidOption', 'MaxPoints must be a whole number, 1 or more.');
  end
  opts.MaxPoints = double(m);
  if ~ischar(opts.Title) || (~isempty(opts.Title) && size(opts.Title, 1) ~= 1)
    error('tavrin_plot:invalidOption', 'Title must be one line of text.');
  end
  c = opts.Correct;
  if ~isempty(c) && ~((islogical(c) || isnumeric(c)) && isvector(c) && all(c(:) == 0 | c(:) == 1))
    error('tavrin_plot:invalidOption', 'Correct must be a logical vector, one entry per candidate.');
  end
  v = opts.View;
  if ~isnumeric(v) || ~isreal(v) || ~any(numel(v) == [1 2]) || ~all(isfinite(v)) || (isscalar(v) && ~any(v == [2 3]))
    error('tavrin_plot:invalidOption', 'View must be 2 (a top view), 3, or [azimuth elevation] in degrees.');
  end
  opts.View = double(v(:)');
  p = opts.Parent;
  if ~isempty(p) && ~(all(ishghandle(p(:))) && (isscalar(p) && strcmp(get(p, 'type'), 'figure') || ...
                                                 numel(p) <= 2 && all(strcmp(get_types(p), 'axes'))))
    error('tavrin_plot:invalidOption', 'Parent must be a figure, or one or two axes.');
  end
end

function t = get_types(p)
  t = cell(1, numel(p));
  for k = 1:numel(p)
    t{k} = get(p(k), 'type');
  end
end

function check_result(r)
  fields = {'selected', 'matches', 'groups', 'R', 't', 'status'};
  if ~isstruct(r) || ~isscalar(r) || ~all(isfield(r, fields)) || ~isstruct(r.groups) || ...
     ~(isempty(r.groups) || isfield(r.groups, 'matches')) || ~isnumeric(r.matches) || ...
     size(r.matches, 1) ~= 2 || numel(r.selected) ~= size(r.matches, 2)
    error('tavrin_plot:invalidResult', ...
          'result must be the struct tavrin_match returns (fields selected, matches, groups, R, t, status).');
  end
end

function X = check_points(name, X)
  if ~isnumeric(X) || ~isreal(X) || issparse(X) || ndims(X) ~= 2 || isempty(X) || ...
     ~any(size(X, 2) == [2 3]) || ~all(isfinite(X(:)))
    error(['tavrin_plot:invalid' name], ...
          '%s must be a real matrix of finite numbers with one sample per row, of 2 or 3 coordinates.', name);
  end
  X = double(X);
end

function M = check_candidates(M, result, nS, nM)
  if isempty(M)
    M = zeros(2, 0);
  end
  if ~isnumeric(M) || ~isreal(M) || ndims(M) ~= 2 || size(M, 1) ~= 2 || any(M(:) ~= floor(M(:)))
    error('tavrin_plot:invalidCandidates', ...
          'candidate_matches must be a 2-by-N matrix of whole sample numbers, as tavrin_match took them.');
  end
  M = full(double(M));
  pairs = [M, result.matches];
  if any(pairs(1, :) < 1 | pairs(1, :) > nS) || any(pairs(2, :) < 1 | pairs(2, :) > nM)
    error('tavrin_plot:invalidCandidates', ...
          'The matches name samples beyond P (%d) or Q (%d): give the P, Q and candidates of tavrin_match.', ...
          nS, nM);
  end
  if ~isempty(M)
    members = [result.selected(:)', result.groups.matches];
    if any(members > size(M, 2))
      error('tavrin_plot:invalidCandidates', ...
            'candidate_matches holds %d candidates, fewer than the result''s indices name.', size(M, 2));
    end
  end
end

function [per_group, chosen] = lines_drawn(result, M, budget)
  % Up to two thirds of the budget for the selected matches, the rest for
  % the groups' other members in group order (either takes what the other
  % leaves), each an evenly spaced subset when the budget runs short.
  K = numel(result.selected);
  others = 0;
  if ~isempty(M)
    for g = 1:numel(result.groups)
      others = others + numel(setdiff(result.groups(g).matches(:)', result.selected(:)'));
    end
  end
  chosen = spaced(K, min(K, max(ceil(2 * budget / 3), budget - others)));
  budget = budget - numel(chosen);
  G = numel(result.groups);
  per_group = cell(1, G);
  if isempty(M)
    for g = 1:G
      per_group{g} = zeros(2, 0);
    end
    return;
  end
  others = cell(1, G);
  for g = 1:G
    others{g} = setdiff(result.groups(g).matches(:)', result.selected(:)', 'stable');
  end
  count = cellfun(@numel, others);
  all_members = [others{:}];
  owner = repelem_(1:G, count);
  keep = spaced(numel(all_members), min(numel(all_members), budget));
  for g = 1:G
    per_group{g} = M(:, all_members(keep(owner(keep) == g)));
  end
end

function k = spaced(n, m)
  % m of the indices 1..n, evenly spaced (distinct, since m <= n).
  if m <= 0
    k = zeros(1, 0);
  else
    k = unique(round(linspace(1, n, m)));
  end
end

function r = repelem_(values, counts)
  r = zeros(1, sum(counts));
  at = 0;
  for k = 1:numel(values)
    r(at + (1:counts(k))) = values(k);
    at = at + counts(k);
  end
end

function l = draw_segments(a, P, B, pairs, colour, width)
  % One line object for all the segments, NaN between them.
  n = size(pairs, 2);
  d = size(P, 2);
  xyz = cell(1, d);
  for c = 1:d
    v = NaN(3, n);
    v(1, :) = P(pairs(1, :), c)';
    v(2, :) = B(pairs(2, :), c)';
    xyz{c} = [v(:); NaN];
  end
  if d == 3
    l = plot3(a, xyz{1}, xyz{2}, xyz{3}, '-', 'color', colour, 'linewidth', width);
  else
    l = plot(a, xyz{1}, xyz{2}, '-', 'color', colour, 'linewidth', width);
  end
end

function l = draw_points(a, X, marker, colour, size_)
  if isempty(X)
    X = NaN(1, 3);
  end
  if size(X, 2) == 3
    l = plot3(a, X(:, 1), X(:, 2), X(:, 3), marker, 'color', colour, 'markersize', size_);
  else
    l = plot(a, X(:, 1), X(:, 2), marker, 'color', colour, 'markersize', size_);
  end
end

function finish_axes(a, X, v)
  % Equal units on every axis, limits around every point drawn.
  d = size(X, 2);
  if d == 3
    view(a, v);
  end
  axis(a, 'equal');
  low = min(X, [], 1);  high = max(X, [], 1);
  pad = 0.05 * max(max(high - low), eps(max(abs([low high]))));
  limits = [low - pad; high + pad];
  axis(a, limits(:)');
  box(a, 'on');
  set(a, 'fontsize', 9);
end

function [S, B] = side_by_side(P, home, v)
  % The scene P and the moved model home as seen_in_plane draws them, the
  % model then shifted to the right of the scene by 15 % of its width.
  [S, B] = seen_in_plane(P, home, v);
  width = max(S(:, 1)) - min(S(:, 1));
  B(:, 1) = B(:, 1) + max(S(:, 1)) - min(B(:, 1)) + 0.15 * max(width, eps);
end

function [S, B] = seen_in_plane(P, home, v)
  % Points in the plane of the figure: those of 2 coordinates as they are,
  % those in space projected as the view v sees them: 2, from above (the
  % first two coordinates); 3, Octave's default view (azimuth -37.5,
  % elevation 30 degrees); or [azimuth elevation] in degrees.
  S = P;  B = home;
  if size(P, 2) ~= 3
    return;
  end
  if isequal(v, 2)
    T = [1 0 0; 0 1 0];
  else
    if isequal(v, 3)
      v = [-37.5 30];
    end
    az = v(1) * pi / 180;  el = v(2) * pi / 180;
    T = [cos(az), sin(az), 0; -sin(el) * sin(az), sin(el) * cos(az), cos(el)];
  end
  S = P * T';  B = home * T';
end

function g = owning_group(result, chosen)
  % The first group that holds each of the selected matches chosen, 0
  % where none does.
  g = zeros(1, numel(chosen));
  for k = numel(result.groups):-1:1
    g(ismember(result.selected(chosen), result.groups(k).matches)) = k;
  end
end

function c = colour_of(g, colours)
  c = colours(mod(g - 1, size(colours, 1)) + 1, :);
end

function c = scene_colour()
  c = [0.55 0.55 0.55];
end

function c = model_colour()
  c = [0.15 0.35 0.85];
end

function t = pose_title(result)
  % Open3D's fitness and inlier rmse, where the result has them.
  if isfield(result, 'fitness') && isfield(result, 'inlier_rmse')
    t = sprintf('the pose: fitness %.2f, inlier rmse %.3g', result.fitness, result.inlier_rmse);
  else
    t = 'the pose';
  end
end

function c = group_colours()
  c = [0.00 0.45 0.74; 0.85 0.33 0.10; 0.93 0.69 0.13; 0.49 0.18 0.56;
       0.47 0.67 0.19; 0.30 0.75 0.93; 0.64 0.08 0.18; 0.50 0.50 0.50];
end

function [f, ax] = panels(parent)
  if isempty(parent)
    visible = 'on';
    if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY')) && ~ispc() && ~ismac()
      % Without a display only gnuplot draws, into files.
      visible = 'off';
      warning('off', 'Octave:gnuplot-graphics', 'local');
      if ~strcmp(graphics_toolkit(), 'gnuplot') && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
        graphics_toolkit('gnuplot');
      end
    end
    % Wide enough for both panels and their titles, on screen and in print.
    parent = figure('visible', visible, 'position', [100 100 1000 440], 'paperunits', 'inches', ...
                    'paperposition', [0 0 10 4.4]);
  end
  if strcmp(get(parent(1), 'type'), 'figure')
    f = parent;
    clf(f);
    ax = [axes('parent', f, 'position', [0.07 0.14 0.52 0.72]), ...
          axes('parent', f, 'position', [0.66 0.14 0.31 0.72])];
  else
    ax = parent(:)';
    f = ancestor(ax(1), 'figure');
    for k = 1:numel(ax)
      cla(ax(k));
    end
  end
end

%!shared P, Q, M, r, correct
%! rand('seed', 1);
%! P = rand(60, 3);
%! a = 0.5;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
%! Q = (P(1:40, :) - 2) * R;
%! M = [1:40, 41:60; 1:40, 1:20];
%! correct = [true(1, 40), false(1, 20)];
%! r = tavrin_match(P, Q, M);
%!test
%! % 3-D: both panels, a line per group, right and wrong selected lines;
%! % the figure prints to a PNG.
%! h = tavrin_plot(r, P, Q, M, 'Correct', correct, 'Title', 'sixty candidates');
%! unwind_protect
%!   assert(numel(h.axes), 2);
%!   assert(numel(h.groups), numel(r.groups));
%!   assert(numel(h.selected), 2);
%!   assert(numel(h.moved), 1);
%!   assert(get(get(h.axes(1), 'title'), 'string'), 'sixty candidates');
%!   % The selected lines: 40 right segments of three vertices (two ends and
%!   % a NaN), none wrong; the pose moves model sample m onto scene sample m
%!   % (in the plane of the view), and both panels are drawn in the plane.
%!   x = get(h.selected(1), 'xdata');
%!   assert(numel(x), 3 * 40 + 1);
%!   assert(all(isnan(get(h.selected(2), 'xdata'))));
%!   assert(get(h.moved, 'xdata')(:), get(h.scene(2), 'xdata')(1:40)(:), 1e-12);
%!   assert(get(h.moved, 'ydata')(:), get(h.scene(2), 'ydata')(1:40)(:), 1e-12);
%!   assert(isempty(get(h.scene(1), 'zdata')) && isempty(get(h.moved, 'zdata')));
%!   file = [tempname() '.png'];
%!   print(h.figure, file, '-dpng');
%!   info = dir(file);
%!   assert(numel(info) == 1 && info.bytes > 1000);
%!   delete(file);
%! unwind_protect_cleanup
%!   close(h.figure);
%! end_unwind_protect
%!test
%! % 2-D, into given axes, without candidates (the selected matches only),
%! % at most MaxLines lines, evenly spaced.
%! P2 = P(:, 1:2);  Q2 = (P2(1:40, :) - 2) * [0 -1; 1 0];
%! s = tavrin_match(P2, Q2, M);
%! f = figure('visible', 'off');
%! unwind_protect
%!   a = axes('parent', f);
%!   h = tavrin_plot(s, P2, Q2, 'Parent', a, 'MaxLines', 5, 'MaxPoints', 7);
%!   assert(h.axes, a);
%!   assert(h.figure, f);
%!   assert(isempty(h.moved));
%!   drawn = @(lines) sum(arrayfun(@(l) sum(~isnan(get(l, 'xdata'))), lines));
%!   assert(drawn(h.selected), 2 * 5);
%!   assert(drawn(h.groups), 0);
%!   assert(numel(get(h.scene, 'xdata')), 7);
%!   % The line budget: up to two thirds selected, the rest the groups'
%!   % other members (here 20 of the group's 40 left out of the selection).
%!   half = r;  half.selected = r.selected(1:20);  half.matches = r.matches(:, 1:20);
%!   h = tavrin_plot(half, P, Q, M, 'Parent', f, 'MaxLines', 9);
%!   assert([drawn(h.selected), drawn(h.groups)], 2 * [6 3]);
%!   h = tavrin_plot(s, P2, Q2, M, 'Parent', f, 'MaxLines', 0);
%!   assert(numel(h.axes), 2);
%!   assert(drawn(h.selected), 0);
%!   % The top view of points in space draws their first two coordinates.
%!   h = tavrin_plot(r, P, Q, M, 'Parent', f, 'View', 2);
%!   assert(isempty(get(h.scene(1), 'zdata')) && isequal(get(h.scene(2), 'ydata')(:), P(:, 2)));
%! unwind_protect_cleanup
%!   close(f);
%! end_unwind_protect
%!test
%! % A result without a pose draws the model beside the scene all the same.
%! warning('off', 'tavrin_match:weak', 'local');
%! rand('seed', 4);
%! w = tavrin_match(P, Q, [ceil(60 * rand(1, 200)); ceil(40 * rand(1, 200))]);
%! w.R = [];  w.t = [];
%! h = tavrin_plot(w, P, Q);
%! unwind_protect
%!   assert(get(get(h.axes(2), 'title'), 'string'), 'no pose');
%!   % So does one without candidates, hence without groups.
%!   warning('off', 'tavrin_match:none', 'local');
%!   h = tavrin_plot(tavrin_match(P, Q, zeros(2, 0)), P, Q, zeros(2, 0), 'Parent', h.figure);
%!   assert(get(get(h.axes(1), 'title'), 'string'), 'no groups (none)');
%!   assert(isempty(h.groups) && all(isnan(get(h.selected, 'xdata'))));
%! unwind_protect_cleanup
%!   close(h.figure);
%! end_unwind_protect
%!test
%! % Large clouds are drawn thinned, evenly spaced rows.
%! h = tavrin_plot(r, P, Q, M, 'MaxPoints', 10);
%! unwind_protect
%!   assert(numel(get(h.scene(1), 'xdata')), 10);
%!   assert(numel(get(h.moved, 'xdata')), 10);
%! unwind_protect_cleanup
%!   close(h.figure);
%! end_unwind_protect
%!error <Usage: h = tavrin_plot> tavrin_plot(r, P)
%!error <result must be the struct tavrin_match returns> tavrin_plot(struct('a', 1), P, Q)
%!error <Q must be a real matrix> tavrin_plot(r, P, Q(:, 1))
%!error <Q must have as many columns> tavrin_plot(r, P, Q(:, 1:2))
%!error <candidate_matches must be a 2-by-N matrix> tavrin_plot(r, P, Q, M')
%!error <fewer than the result's indices name> tavrin_plot(r, P, Q, M(:, 1:10))
%!error <fewer than the result's indices name> tavrin_plot(setfield(r, 'candidates', M(:, 1:10)), P, Q)
%!error <name samples beyond P> tavrin_plot(r, P(1:30, :), Q, M)
%!error <Unknown option 'MaxLine'> tavrin_plot(r, P, Q, M, 'MaxLine', 3)
%!error <MaxLines must be a whole number> tavrin_plot(r, P, Q, M, 'MaxLines', -1)
%!error <MaxPoints must be a whole number> tavrin_plot(r, P, Q, M, 'MaxPoints', 0)
%!error <Correct must hold one true or false per candidate> tavrin_plot(r, P, Q, M, 'Correct', true(1, 5))
%!error <View must be 2> tavrin_plot(r, P, Q, M, 'View', 1)
%!error <Parent must be a figure> tavrin_plot(r, P, Q, M, 'Parent', pi)

%!demo
%! % A wavy surface and a noisy, moved part of it, candidates from a
%! % descriptor of the local shape; the figure of what tavrin_match chose.
%! rand('seed', 3);  randn('seed', 3);
%! u = 2 * rand(400, 2) - 1;
%! P = [u, 0.4 * sin(3 * u(:, 1)) .* cos(2 * u(:, 2))];
%! part = find(P(:, 1) > -0.3);
%! a = 0.7;  R = [cos(a) 0 sin(a); 0 1 0; -sin(a) 0 cos(a)];
%! Q = P(part, :) * R' + 0.002 * randn(numel(part), 3);
%! shape = @(X) sort(tavrin_distances(X), 2)(:, 2:9)';
%! M = tavrin_candidates(shape(P), shape(Q), 3);
%! result = tavrin_match(P, Q, M);
%! h = tavrin_plot(result, P, Q, M, 'Correct', part(M(2, :))' == M(1, :), 'View', 2);
