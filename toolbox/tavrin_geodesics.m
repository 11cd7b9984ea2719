function D = tavrin_geodesics(V, F, sources)
% TAVRIN_GEODESICS  Geodesic distances on a triangle mesh from source vertices.
%
%   D = tavrin_geodesics(V, F, sources)
%
%   The length of the shortest path along the surface from each source
%   vertex to every vertex, by fast marching with unfolding: vertices are
%   made final in increasing distance, each reached across its triangles
%   by the straight path unfolded into their plane, then relaxed once
%   through the neighbours made final after it. The distances are exact
%   (to rounding) on flat and developable meshes (a sheet, a rolled
%   sheet); against exact geodesics (CGAL's) their mean relative error is
%   0.1 to 0.7 % on scanned meshes (doc/geodesics.md). Memory is
%   O(nV + nF) beside D; the sources are split over the threads
%   (TAVRIN_THREADS, else every core), each solved the same way, so D is
%   the same for every thread count. Ctrl-C stops between sources.
%
%   Arguments:
%     V        nV-by-3 real numeric matrix, one vertex per row, finite.
%     F        nF-by-3 real numeric matrix, one triangle per row of
%              vertex numbers from 1 to nV (as tavrin_read returns them).
%              The mesh must be one connected, manifold piece: no
%              repeated or flat triangle, no edge on more than two
%              triangles, every vertex on a triangle.
%     sources  vector of vertex numbers (rows of V), from 1 to nV.
%
%   Output:
%     D  nV-by-numel(sources) double: D(i, j) is the geodesic distance
%        from vertex sources(j) to vertex i (0 at the source).
%
%   Errors (identifiers tavrin_geodesics:...): usage (other than three
%   arguments, or more than one output); invalidVertices, transposedVertices,
%   nonFiniteVertex (V); invalidFaces, transposedFaces, faceNotWhole,
%   faceOutOfRange (F); tooFewVertices, noFaces, degenerateFace,
%   nonManifoldEdge, unreferencedVertex, severalComponents (the mesh);
%   invalidSources, sourceOutOfRange; invalidThreads; outOfMemory.
%
%   Example:
%     [x, y] = meshgrid(0:0.1:1);
%     V = [x(:), y(:), zeros(numel(x), 1)];
%     F = delaunay(x(:), y(:));
%     D = tavrin_geodesics(V, F, 1);   % the distances from the corner (0, 0)
%     max(abs(D - sqrt(x(:) .^ 2 + y(:) .^ 2)))   % about 1e-16: a flat mesh
%
%   See also TAVRIN_SAMPLES, TAVRIN_SIGNATURES, TAVRIN_READ.

  error('tavrin_geodesics:notBuilt', ...
        'tavrin_geodesics: the tavrin_geodesics plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!shared V, F, u, z
%! % A sheet of 13-by-9 vertices rolled into a cylinder of radius 0.6,
%! % columns a chord 0.1 apart: its rectangles stay flat, so the geodesics
%! % are the straight lines of the unrolled sheet.
%! [i, j] = meshgrid(0:12, 0:8);
%! step = 2 * asin(0.1 / 1.2);
%! u = 0.1 * i(:);  z = 0.1 * j(:);
%! V = [0.6 * cos(step * i(:)), 0.6 * sin(step * i(:)), z];
%! F = delaunay(u, z);
%!test
%! % Exact on the rolled sheet, from two sources at once.
%! D = tavrin_geodesics(V, F, [1; 50]);
%! assert(size(D), [rows(V), 2]);
%! assert(D(:, 1), sqrt(u .^ 2 + z .^ 2), 1e-12);
%! assert(D(:, 2), sqrt((u - u(50)) .^ 2 + (z - z(50)) .^ 2), 1e-12);
%!test
%! % The unit sphere (an octahedron refined and pushed out): great circles
%! % within 1 %, mean error.
%! [x, y, w] = sphere(24);
%! P = unique(round([x(:), y(:), w(:)] * 1e12) / 1e12, 'rows');
%! P = P ./ sqrt(sum(P .^ 2, 2));
%! T = convhulln(P);
%! D = tavrin_geodesics(P, T, 1);
%! exact = acos(max(-1, min(1, P * P(1, :)')));
%! assert(mean(abs(D(2:end) - exact(2:end)) ./ exact(2:end)) < 0.01);
%!test
%! % The same distances for one thread and for four.
%! old = getenv('TAVRIN_THREADS');
%! setenv('TAVRIN_THREADS', '1');  D1 = tavrin_geodesics(V, F, 1:10);
%! setenv('TAVRIN_THREADS', '4');  D4 = tavrin_geodesics(V, F, 1:10);
%! setenv('TAVRIN_THREADS', old);
%! assert(num2hex(D1), num2hex(D4));
%!error <sources\(2\) is 118> tavrin_geodesics(V, F, [1 118])
%!error <F row 1 repeats a vertex> tavrin_geodesics(V, [1 1 2; F], 1)
%!error <V row 118 lies on no triangle> tavrin_geodesics([V; 9 9 9], F, 1)
%!error <transpose it> tavrin_geodesics(V', F, 1)
%!error <Usage> tavrin_geodesics(V, F)

%!demo
%! % Distances on the unit sphere from its north pole beside the great
%! % circles: the mean relative error of the mesh's geodesics.
%! [x, y, z] = sphere(40);
%! P = unique(round([x(:), y(:), z(:)] * 1e12) / 1e12, 'rows');
%! P = P ./ sqrt(sum(P .^ 2, 2));
%! T = convhulln(P);
%! [~, pole] = max(P(:, 3));
%! D = tavrin_geodesics(P, T, pole);
%! exact = acos(max(-1, min(1, P * P(pole, :)')));
%! away = (1:rows(P))' ~= pole;
%! printf('%d vertices: mean relative error %.3g %%\n', rows(P), 100 * mean(abs(D(away) - exact(away)) ./ exact(away)));
