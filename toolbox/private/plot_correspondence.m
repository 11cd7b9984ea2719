function h = plot_correspondence(result, VS, FS, VM, FM, varargin)
% PLOT_CORRESPONDENCE  tavrin_plot's figure of a tavrin_correspond result.
%
%   h = plot_correspondence(result, VS, FS, VM, FM, name, value, ...)
%
%   Colour transfer: the scene drawn with its coordinates as colours (x, y
%   and z each scaled over the scene's bounding box to red, green and
%   blue), and the model beside it with the colour of the scene vertex its
%   map gives each vertex: a right map paints the model as the scene, a
%   flip or a wrong part shows at once as colours out of place.
%   Options: 'Parent' (a figure, cleared and drawn in; default a new one,
%   invisible without a display), 'Rival' (true: the rival map of a weak
%   result), 'Title' (the model panel's title, default the status and
%   message), 'View' ([azimuth elevation], default [15 15]).
%   Returns a struct of handles: figure, axes (1-by-2: scene, model),
%   scene, model (the two patches).

  usage = 'Usage: h = tavrin_plot(result, VS, FS, VM, FM, name, value, ...).';
  if nargin < 5
    error('tavrin_plot:usage', usage);
  end
  opts = struct('Parent', [], 'Rival', false, 'Title', [], 'View', [15 15]);
  if mod(numel(varargin), 2) ~= 0
    error('tavrin_plot:usage', usage);
  end
  for k = 1:2:numel(varargin)
    name = varargin{k};
    known = fieldnames(opts);
    hit = find(strcmpi(name, known));
    if ~ischar(name) || isempty(hit)
      error('tavrin_plot:unknownOption', 'tavrin_plot: unknown option %s for a correspondence.', num2str(name));
    end
    opts.(known{hit}) = varargin{k + 1};
  end
  map = result.map;
  if opts.Rival
    map = result.rival_map;
  end
  if isempty(map)
    error('tavrin_plot:invalidResult', 'The result holds no map (status %s): nothing to draw.', result.status);
  end
  if ~isnumeric(VS) || size(VS, 2) ~= 3 || ~isnumeric(VM) || size(VM, 2) ~= 3
    error('tavrin_plot:invalidP', 'VS and VM must be n-by-3 vertex matrices, as given to tavrin_correspond.');
  end
  if numel(map) ~= size(VM, 1) || any(map(:) < 1 | map(:) > size(VS, 1))
    error('tavrin_plot:invalidResult', 'The map must hold one vertex of VS per row of VM.');
  end

  % Colours: the scene's coordinates over its bounding box.
  low = min(VS, [], 1);
  span = max(max(VS, [], 1) - low, eps);
  C = (VS - low) ./ span;

  f = opts.Parent;
  if isempty(f)
    visible = 'on';
    if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY')) && ~ispc() && ~ismac()
      visible = 'off';
      warning('off', 'Octave:gnuplot-graphics', 'local');
      if ~strcmp(graphics_toolkit(), 'gnuplot') && any(strcmp(available_graphics_toolkits(), 'gnuplot'))
        graphics_toolkit('gnuplot');
      end
    end
    f = figure('visible', visible);
  end
  clf(f);
  ax = [axes('parent', f, 'position', [0.02 0.05 0.46 0.85]), axes('parent', f, 'position', [0.52 0.05 0.46 0.85])];
  hs = patch('parent', ax(1), 'Faces', FS, 'Vertices', VS, 'FaceVertexCData', C, ...
             'FaceColor', 'interp', 'EdgeColor', 'none');
  hm = patch('parent', ax(2), 'Faces', FM, 'Vertices', VM, 'FaceVertexCData', C(map(:), :), ...
             'FaceColor', 'interp', 'EdgeColor', 'none');
  % Each mesh in a cube of its largest side: equal scales, filling the panel.
  meshes = {VS, VM};
  for k = 1:2
    V = meshes{k};
    middle = (min(V, [], 1) + max(V, [], 1)) / 2;
    half = max(max(V, [], 1) - min(V, [], 1)) / 2;
    set(ax(k), 'xlim', middle(1) + [-half half], 'ylim', middle(2) + [-half half], 'zlim', middle(3) + [-half half]);
    view(ax(k), opts.View);
    axis(ax(k), 'off');
  end
  title(ax(1), 'scene: coordinates as colours');
  heading = opts.Title;
  if isempty(heading)
    heading = sprintf('model, coloured through the map (%s)', result.status);
  end
  title(ax(2), heading);
  h = struct('figure', f, 'axes', ax, 'scene', hs, 'model', hm);
end
