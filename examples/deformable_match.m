% DEFORMABLE_MATCH  Two poses of one body in, the map and its figure out.
%
%   Reads the example's two meshes (examples/data: an animal-like body at
%   rest and posed, its tail and two legs bent, each pose triangulated on
%   its own), maps every vertex of the posed body to the body at rest by
%   geodesic consistency, prints what was found and the map's error
%   against the truth, and writes deformable_match.png in the current
%   folder: the rest pose coloured by its coordinates, the posed body
%   coloured through the map. The README's ten lines, with the data found
%   beside this file.
%
%   See also TAVRIN_READ, TAVRIN_CORRESPOND, TAVRIN_MAP_ERROR, TAVRIN_PLOT.

here = fileparts(mfilename('fullpath'));
data = fullfile(here, 'data');                       % the source tree's examples/data
if ~exist(data, 'dir'), data = fullfile(here, 'doc', 'examples', 'data'); end   % the Octave package's
[VS, FS] = tavrin_read(fullfile(data, 'body_rest.off'));    % the scene: vertices and triangles
[VM, FM] = tavrin_read(fullfile(data, 'body_posed.off'));   % the model: the same body, posed
result = tavrin_correspond(VS, FS, VM, FM);          % samples, geodesics, signatures, groups, map
disp(result.message)                                 % what the status means here
h = tavrin_plot(result, VS, FS, VM, FM);             % colour transfer through the map
print(h.figure, '-dpng', 'deformable_match.png');

% The true match of every posed vertex is known (0-based in the file).
truth = load(fullfile(data, 'body_truth.txt')) + 1;
e = tavrin_map_error(VS, FS, result.map, truth);
printf('%d sparse matches; dense map: mean error %.4f, %.1f%% of vertices within 0.1, %.1f%% within 0.05\n', ...
       columns(result.matches), mean(e), 100 * mean(e <= 0.1), 100 * mean(e <= 0.05));

%!test
%! % The map puts nine vertices in ten within 0.1 of their truth.
%! here = pwd();  cd(tempdir());
%! unwind_protect
%!   evalc('deformable_match');
%!   assert(result.status, 'ok');
%!   assert(mean(e <= 0.1) >= 0.9);
%!   assert(exist('deformable_match.png', 'file'), 2);
%!   delete('deformable_match.png');
%! unwind_protect_cleanup
%!   cd(here);
%! end_unwind_protect
%!demo
%! deformable_match
