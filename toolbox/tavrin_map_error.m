function e = tavrin_map_error(VS, FS, map, truth)
% TAVRIN_MAP_ERROR  Normalized geodesic error of a map onto a mesh.
%
%   e = tavrin_map_error(VS, FS, map, truth)
%
%   For each point i, the geodesic distance on the scene mesh (VS, FS)
%   between the vertex map(i) it is mapped to and its true vertex
%   truth(i), divided by the square root of the scene's area: the error
%   measure of the shape-correspondence literature, the same for a mesh of
%   any size. Geodesics as tavrin_geodesics computes them, one solve per
%   distinct true vertex.
%
%   Arguments:
%     VS     n-by-3 real numeric matrix, one vertex per row, finite.
%     FS     m-by-3 real numeric matrix of 1-based vertex numbers: one
%            connected manifold piece.
%     map    vector of scene vertex numbers (1..n), e.g. result.map of
%            tavrin_correspond, or result.matches(1, :) for its sparse
%            matches.
%     truth  vector of as many scene vertex numbers: the true ones.
%
%   Output:
%     e      numel(map)-by-1 double, each >= 0.
%
%   Example (the curves the field reports):
%     t = linspace(0, 0.25, 101);
%     curve = mean(e(:) <= t, 1);          % the share within each threshold
%     plot(t, curve); mean(e)
%   and the share of symmetric flips: with mirror(v) the scene vertex
%   symmetric to v (known for the data), a point is a flip when it lies
%   nearer its truth's mirror than its truth:
%     flips = mean(tavrin_map_error(VS, FS, map, mirror(truth)) < e);
%
%   Errors (identifiers tavrin_map_error:...): usage; invalidVS,
%   transposedVS, nonFiniteVS, invalidFS and the mesh checks of
%   tavrin_correspond; invalidMap, invalidTruth (not whole vertex numbers
%   in range, or of other lengths); outOfMemory; interrupted.
%
%   See also TAVRIN_CORRESPOND, TAVRIN_GEODESICS.

  error('tavrin_map_error:notBuilt', ...
        'tavrin_map_error: the tavrin_map_error plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!test
%! % On a flat square the geodesic is the straight line: errors of known
%! % vertex pairs, over the side (the square root of the area).
%! [x, y] = meshgrid(0:0.1:2, 0:0.1:2);
%! V = [x(:), y(:), zeros(numel(x), 1)];  F = delaunay(x(:), y(:));
%! map = [1; 21; 441];  truth = [1; 1; 1];
%! e = tavrin_map_error(V, F, map, truth);
%! assert(e, [0; norm(V(21, :) - V(1, :)); norm(V(441, :) - V(1, :))] / 2, 1e-3);
%!error <map\(2\) = 0 names no vertex> tavrin_map_error([0 0 0; 1 0 0; 0 1 0], [1 2 3], [1 0], [1 1])
%!error <truth must hold as many> tavrin_map_error([0 0 0; 1 0 0; 0 1 0], [1 2 3], [1 2], 1)
%!error <Usage> tavrin_map_error([0 0 0; 1 0 0; 0 1 0], [1 2 3], 1)

%!demo
%! % A map of a flat square shifted by one grid step: every error is the
%! % step over the side, except where the shift runs off the edge.
%! [x, y] = meshgrid(0:0.1:2, 0:0.1:2);
%! V = [x(:), y(:), zeros(numel(x), 1)];  F = delaunay(x(:), y(:));
%! truth = (1:rows(V))';
%! map = min(truth + 21, rows(V));             % one column over, clamped
%! e = tavrin_map_error(V, F, map, truth);
%! printf('median error %.4f (0.1 / 2 = 0.05), largest %.4f\n', median(e), max(e));
