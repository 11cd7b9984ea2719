function result = tavrin_correspond(VS, FS, VM, FM, varargin)
% TAVRIN_CORRESPOND  Correspondence between two meshes of one body in two poses.
%
%   result = tavrin_correspond(VS, FS, VM, FM)
%   result = tavrin_correspond(VS, FS, VM, FM, name, value, ...)
%   result = tavrin_correspond(VS, FS, VM, FM, options)
%
%   Maps every vertex of the model mesh (VM, FM) to a vertex of the scene
%   mesh (VS, FS) where the body may have bent between them: the payoff
%   exp(-sigma (dS - dM)^2) of tavrin_match asks only that distances agree,
%   and geodesic distances on a surface do under bending. The steps:
%   farthest-point samples on each mesh and their geodesic distances DS,
%   DM; wave (or heat) kernel signatures at the samples; candidates, the
%   'Neighbours' nearest scene signatures of each model sample; groups of
%   mutually consistent candidates, each removing only its own matches;
%   groups that agree with an earlier one (their distances within two
%   spacings of its) gathered into one map; and the dense map: each model
%   vertex to the scene vertex whose geodesic distances to the 'Anchors'
%   (selected matches spread over the model) best agree with its own.
%   There is no pose stage: the meshes need not be rigid copies.
%
%   Arguments:
%     VS, VM  n-by-3 real numeric matrices, one vertex per row, finite.
%     FS, FM  m-by-3 real numeric matrices of 1-based vertex numbers, one
%             triangle per row (as tavrin_read returns them). Each mesh must
%             be one connected manifold piece without degenerate triangles
%             or unreferenced vertices.
%
%   Options (names in any case; [] keeps the default):
%     'Samples'     farthest-point samples per mesh (default 400; at most
%                   the mesh's vertices), 3 to 46340.
%     'Eigenpairs'  Laplacian eigenpairs of the signatures (default 50).
%     'Scales'      values of each signature (default 100).
%     'Kind'        'wks' (wave kernel signature, default) or 'hks' (heat).
%     'Neighbours'  candidates per model sample (default 5).
%     'Sigma'       payoff coefficient (default 1/h^2, h the mean geodesic
%                   distance of a scene sample to its nearest other).
%     'MinDist'     pairs of matches closer than this on either mesh earn
%                   nothing (default h).
%     'MaxGroups'   groups extracted (default 10).
%     'MinSize'     the fewest matches of a group and of a map (default 5).
%     'Anchors'     selected matches the dense map is extended from
%                   (default 40): that many geodesic solves per mesh.
%     'Verbose'     true: progress lines (default false).
%
%   result, a struct:
%     status          'ok'; 'weak' where a second map fits about as well
%                     (its matches at least half the best's: the left-right
%                     flip of a symmetric body), the rival then in the
%                     rival_* fields (of the two, the map whose vertices'
%                     signatures agree better with their images' is the
%                     one selected); 'none' where no map of 'MinSize'
%                     matches agrees (matches and map are then empty).
%     message         what was found, in words.
%     matches         2-by-K: scene vertex (row 1) and model vertex (row 2)
%                     of each selected match, the model vertices being
%                     samples, each placed on the scene by the dense map.
%     sample_matches  2-by-K: the same model samples with the scene samples
%                     the dynamics matched them to.
%     map             nVM-by-1: the scene vertex of every model vertex.
%     cost            nVM-by-1: the root mean square mismatch of each model
%                     vertex's anchor distances with its scene vertex's.
%     rival_matches, rival_sample_matches, rival_map, rival_cost: the
%                     rival map's, empty unless status is 'weak'.
%     scene_samples, model_samples: the samples (vertex numbers).
%     candidates      2-by-N: the candidates, as scene and model vertices.
%     groups          struct array: matches (into candidates), payoff,
%                     iters, map (1 the best, 2 the rival, ...).
%     params          spacing, sigma, min_dist and scene_area.
%     timings         seconds: checks, samples, signatures, candidates,
%                     groups, map, total.
%     map_face        nVM-by-1: the scene triangle (row of FS) of the point
%                     each model vertex goes to, a triangle around its map
%                     vertex: the point of least anchor mismatch, the
%                     scene's distances taken as linear over the triangle.
%     map_weights     nVM-by-3: the point's barycentric weights over that
%                     triangle's corners, in the order of its row of FS.
%     map_points      nVM-by-3: the point's coordinates on the scene.
%     rival_map_face, rival_map_weights, rival_map_points: the rival's.
%   A status other than 'ok' also comes as the warning
%   tavrin_correspond:weak or tavrin_correspond:none. The result is the
%   same for every thread count (TAVRIN_THREADS); Ctrl-C stops a call.
%
%   Errors (identifiers tavrin_correspond:...): usage; invalidVS,
%   invalidVM, transposedVS, transposedVM, nonFiniteVS, nonFiniteVM;
%   invalidFS, invalidFM; the mesh checks' tooFewVertices, noFaces,
%   faceNotWhole, faceOutOfRange, degenerateFace, nonManifoldEdge,
%   unreferencedVertex, severalComponents (the message names the mesh);
%   invalidOption, unknownOption; tooFew (as many 'Eigenpairs' as a mesh
%   has vertices), factorization, noConvergence (the eigensolver's),
%   nonFinite (geodesics between samples of NaN or Inf); outOfMemory;
%   interrupted.
%
%   Example:
%     [VS, FS] = tavrin_read('examples/data/body_rest.off');
%     [VM, FM] = tavrin_read('examples/data/body_posed.off');
%     result = tavrin_correspond(VS, FS, VM, FM);
%     tavrin_plot(result, VS, FS, VM, FM);
%
%   See also TAVRIN_MAP_ERROR, TAVRIN_PLOT, TAVRIN_MATCH, TAVRIN_READ.

  error('tavrin_correspond:notBuilt', ...
        'tavrin_correspond: the tavrin_correspond plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!shared VS, FS, VM, FM, R
%! % A strip on grids of their own, flat and rolled onto a half cylinder.
%! R = 4 / pi;
%! for k = 1:2
%!   n = [40 12; 37 13](k, :);
%!   [i, j] = ndgrid(0:n(1) - 1, 0:n(2) - 1);
%!   x = 4 * i(:) / (n(1) - 1);  y = (1 + 0.12 * x + 0.2 * sin(2.3 * x)) .* j(:) / (n(2) - 1);
%!   a = find(i(:) < n(1) - 1 & j(:) < n(2) - 1);
%!   F = [a, a + 1, a + n(1) + 1; a, a + n(1) + 1, a + n(1)];
%!   if k == 1
%!     VS = [x, y, zeros(size(x))];  FS = F;
%!   else
%!     VM = [R * sin(x / R), y, R * (1 - cos(x / R))];  FM = F;
%!   end
%! end
%!test
%! % A strip rolled onto a half cylinder and meshed apart: every model
%! % vertex lands near its place on the flat strip.
%! r = tavrin_correspond(VS, FS, VM, FM, 'Samples', 150, 'Eigenpairs', 40);
%! assert(r.status, 'ok');
%! assert(size(r.map), [rows(VM), 1]);
%! xm = R * atan2(VM(:, 1), R - VM(:, 3));
%! d = sqrt((VS(r.map, 1) - xm) .^ 2 + (VS(r.map, 2) - VM(:, 2)) .^ 2);
%! assert(mean(d < 0.2) >= 0.9);
%! % Each point lies on a triangle around its map vertex, its weights
%! % convex, its coordinates theirs over the triangle's corners.
%! assert(any(FS(r.map_face, :) == r.map, 2));
%! assert(all(r.map_weights(:) >= 0) && max(abs(sum(r.map_weights, 2) - 1)) < 1e-12);
%! P = zeros(rows(VM), 3);
%! for c = 1:3, P += r.map_weights(:, c) .* VS(FS(r.map_face, c), :); end
%! assert(r.map_points, P, 1e-12);
%! dp = sqrt((r.map_points(:, 1) - xm) .^ 2 + (r.map_points(:, 2) - VM(:, 2)) .^ 2);
%! assert(mean(dp < 0.2) >= 0.9);
%!error <Samples must be a whole number> tavrin_correspond(VS, FS, VM, FM, 'Samples', 2)
%!error <Kind must be 'hks' \(heat kernel\) or 'wks'> tavrin_correspond(VS, FS, VM, FM, 'Kind', 'fpfh')
%!error <VM must not hold NaN or Inf; row 3 does> tavrin_correspond(VS, FS, [VM(1:2, :); NaN 0 0; VM(4:end, :)], FM)
%!error <FS row 1 names a vertex outside> tavrin_correspond(VS, [FS(1, 1:2), 1e6; FS(2:end, :)], VM, FM)
%!error <Usage> tavrin_correspond(VS, FS, VM)

%!demo
%! % A strip meshed on grids of its own, flat and rolled onto a half
%! % cylinder: the map of the rolled strip onto the flat one, and how far
%! % each vertex lands from its place (over the square root of the area).
%! R = 4 / pi;
%! for k = 1:2
%!   n = [44 13; 40 14](k, :);
%!   [i, j] = ndgrid(0:n(1) - 1, 0:n(2) - 1);
%!   x = 4 * i(:) / (n(1) - 1);  y = (1 + 0.12 * x + 0.2 * sin(2.3 * x)) .* j(:) / (n(2) - 1);
%!   a = find(i(:) < n(1) - 1 & j(:) < n(2) - 1);
%!   F{k} = [a, a + 1, a + n(1) + 1; a, a + n(1) + 1, a + n(1)];  X{k} = [x, y];
%! end
%! VS = [X{1}, zeros(rows(X{1}), 1)];  VM = [R * sin(X{2}(:, 1) / R), X{2}(:, 2), R * (1 - cos(X{2}(:, 1) / R))];
%! result = tavrin_correspond(VS, F{1}, VM, F{2}, 'Samples', 200);
%! disp(result.message)
%! [~, truth] = min((X{1}(:, 1) - X{2}(:, 1)') .^ 2 + (X{1}(:, 2) - X{2}(:, 2)') .^ 2, [], 1);
%! e = tavrin_map_error(VS, F{1}, result.map, truth');
%! printf('%d sparse matches; %.1f%% of the model vertices within 0.05 of their place\n', ...
%!        columns(result.matches), 100 * mean(e <= 0.05));
