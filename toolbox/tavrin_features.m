function [F, N] = tavrin_features(P, varargin)
% TAVRIN_FEATURES  FPFH descriptors and oriented normals of a point cloud.
%
%   F = tavrin_features(P)
%   [F, N] = tavrin_features(P)
%   [F, N] = tavrin_features(P, name, value, ...)
%
%   Describes the shape around each point by its fast point feature
%   histogram (FPFH, Rusu, Blodow and Beetz 2009): 33 numbers, three
%   11-bin histograms of the angles between its normal, its neighbours'
%   normals and the lines joining them, which stay the same when the cloud
%   moves rigidly. The descriptors of two clouds give tavrin_candidates the
%   candidate matches that tavrin_match takes.
%
%   Normals, unless given, come from the local principal components: the
%   eigenvector of the smallest eigenvalue of the covariance of each
%   point's neighbours within NormalRadius (itself included; at most
%   NormalNeighbours nearest). They are then oriented consistently over the
%   cloud, by propagation along a minimum spanning tree of the neighbour
%   graph weighted by 1 - |n_i . n_j| (Hoppe et al. 1992): each connected
%   part starts at its point of largest first coordinate, with the normal
%   pointing away from the part's centroid, so that on a closed or curved
%   surface they point outwards whatever the pose of the cloud. A point
%   with fewer than 3 neighbours, or whose neighbours coincide, gets
%   [0 0 1] before the orientation; one whose neighbours lie on a line gets
%   a normal across the line.
%
%   The descriptor of point p: over its neighbours p_i within Radius (at
%   most MaxNeighbours nearest counting p itself, p then left out), each
%   pair in the frame of the point whose normal lies closer to the line
%   between them (u = n_s, v = (p_t - p_s) x u / |.|, w = u x v) gives
%   alpha = v . n_t, phi = u . (p_t - p_s) / |p_t - p_s| and theta =
%   atan2(w . n_t, u . n_t), binned into 11 equal bins of [-pi, pi] (theta,
%   F(1:11)) and [-1, 1] (alpha, F(12:22); phi, F(23:33)). SPFH(p) counts
%   100/k per pair into each histogram; FPFH(p) = SPFH(p) plus the
%   neighbours' SPFH(p_i) weighted by 1/|p_i - p|^2, each of its three
%   histograms scaled to sum to 100, so each histogram of F sums to 200
%   for a point with neighbours. This is the definition of Open3D's
%   compute_fpfh_feature: on the same points, normals and neighbourhoods
%   the two agree to rounding (bench/fpfh_compare.py measures it: at most
%   about 1e-13 apart, most entries equal), since the weighted sum runs in
%   row order here and in the search's distance order there. (The paper's
%   v = u x (p_t - p_s) has the opposite sign, mirroring the alpha and
%   theta histograms.) Pairs of coincident points, or with a normal along
%   their line, count in the middle bins; coincident neighbours are left
%   out of the weighted sum. Every distance is computed from coordinate
%   differences, so the results hold far from the origin.
%
%   Arguments:
%     P   n-by-3 real numeric matrix, one point per row (as tavrin_match
%         takes points), without NaN or Inf. Points given one per column
%         (3-by-n) are refused with a hint to transpose them.
%
%   Options (name-value pairs, names in any case; or one struct):
%     'Radius'            the neighbourhood of the descriptors, default 5h,
%                         where h is the mean distance of each point to its
%                         nearest neighbour (coincident points left out).
%     'NormalRadius'      the neighbourhood of the normals, default 2h.
%     'MaxNeighbours'     at most this many nearest points (the point
%                         itself among them) describe a point, default 100;
%                         a positive whole number or Inf.
%     'NormalNeighbours'  the same for the normals, default 30.
%     'Normals'           n-by-3 real matrix of unit normals, one per row
%                         of P: used as they are (neither normalised nor
%                         oriented); NormalRadius and NormalNeighbours are
%                         then not used.
%     'Keys'              vector of row numbers of P (1-based, repeats
%                         allowed) to describe; default every row. Their
%                         descriptors are those of the full F, bit for bit;
%                         the normals are still those of the whole cloud.
%
%   Outputs:
%     F   33-by-nk double, one descriptor per column (as tavrin_candidates
%         takes them): column j for Keys(j), or for point j.
%     N   n-by-3 double, the unit normals (or the given ones).
%
%   Results are the same doubles for every thread count (TAVRIN_THREADS
%   sets it) and in Python (tavrin.features).
%
%   Errors (identifiers tavrin_features:...): usage (no P, more than two
%   outputs, an option without its value); unknownOption; invalidPoints (P
%   not a real numeric 2-D matrix of 3 columns); transposedPoints (P given
%   3-by-n); nonFinitePoints (NaN or Inf in P, naming the row);
%   invalidRadius, invalidNormalRadius (not a positive finite scalar);
%   invalidMaxNeighbours, invalidNormalNeighbours (not a positive whole
%   number or Inf); invalidNormals (not n-by-3 real and finite like P);
%   invalidKeys (not a vector of numbers); keyOutOfRange (a key that is not
%   a row of P, naming it); noSpacing (a radius to derive, but no point
%   lies apart from its nearest neighbour, so h is undefined: one point, or
%   points that all coincide in pairs or more); invalidThreads;
%   outOfMemory; interrupted (Ctrl-C).
%
%   Example:
%     P = [0 0 0; 1 0 0];                           % two points, normals up
%     F = tavrin_features(P, 'Radius', 2, 'Normals', [0 0 1; 0 0 1]);
%     find(F(:, 1))'                                % ans = [6 17 28]: the middle bins
%
%   See also TAVRIN_DOWNSAMPLE, TAVRIN_CANDIDATES, TAVRIN_MATCH.

  error('tavrin_features:notBuilt', ...
        'tavrin_features: the tavrin_features plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!shared P, h
%! % A dome sampled on a jittered grid.
%! rand('seed', 2);
%! [x, y] = meshgrid(linspace(-1, 1, 30));
%! x = x(:) + 0.01 * rand(900, 1);  y = y(:) + 0.01 * rand(900, 1);
%! P = [x, y, exp(-(x .^ 2 + y .^ 2))];
%! D = tavrin_distances(P);  D(D == 0) = Inf;
%! h = sum(min(D)) / rows(P);
%!test
%! % Worked examples: the pairs' bins by hand.
%! F = tavrin_features([0 0 0; 1 0 0], 'Radius', 2, 'Normals', [0 0 1; 0 0 1]);
%! assert(F(:, 1), full(sparse([6 17 28], 1, 200, 33, 1)));
%! F = tavrin_features([0 0 0; 1 0 0], 'Radius', 2, 'Normals', [0 0 1; 0 1 0]);
%! assert(F(:, 1), full(sparse([6 12 28], 1, 200, 33, 1)));
%! F = tavrin_features([0 0 0; 5 0 0], 'Radius', 2, 'Normals', [0 0 1; 0 0 1]);
%! assert(F, zeros(33, 2));
%!test
%! % Shapes, unit normals pointing up the dome, histograms of 200, and the
%! % defaults from the spacing h.
%! [F, N] = tavrin_features(P);
%! assert(size(F), [33 900]);  assert(size(N), [900 3]);
%! assert(sqrt(sum(N .^ 2, 2)), ones(900, 1), 1e-15);
%! assert(all(N(:, 3) > 0));
%! assert(sum(reshape(F, 11, 3, 900)), 200 * ones(1, 3, 900), 1e-9);
%! [F2, N2] = tavrin_features(P, 'Radius', 5 * h, 'NormalRadius', 2 * h, 'MaxNeighbours', 100, ...
%!                            'NormalNeighbours', 30);
%! assert(num2hex(F2), num2hex(F));  assert(num2hex(N2), num2hex(N));
%!test
%! % Keys give the full F's columns; given normals are used as they are;
%! % one thread gives the same doubles as many.
%! [F, N] = tavrin_features(P, 'Radius', 0.3);
%! keys = [900 1 17 17 450];
%! assert(num2hex(tavrin_features(P, 'Radius', 0.3, 'Keys', keys)), num2hex(F(:, keys)));
%! [G, M] = tavrin_features(P, struct('radius', 0.3, 'normals', -N));
%! assert(num2hex(M), num2hex(-N));
%! assert(num2hex(tavrin_features(P, 'Radius', 0.3, 'Normals', N)), num2hex(F));
%! threads = getenv('TAVRIN_THREADS');
%! setenv('TAVRIN_THREADS', '1');
%! [F1, N1] = tavrin_features(P, 'Radius', 0.3);
%! setenv('TAVRIN_THREADS', threads);
%! assert(num2hex(F1), num2hex(F));  assert(num2hex(N1), num2hex(N));
%!test
%! % A rigid motion moves the normals with the points and leaves the
%! % descriptors (to rounding: rotated coordinates round otherwise).
%! [F, N] = tavrin_features(P, 'Radius', 0.3);
%! [R, ~] = qr([1 2 0; -1 1 3; 2 0 1]);  R = R * det(R);
%! [G, M] = tavrin_features(P * R' + [5 -2 1e3], 'Radius', 0.3);
%! assert(M, N * R', 1e-9);
%! close = max(abs(F - G)) < 1e-9;
%! assert(mean(close) > 0.98);
%!error <transpose it \(P.'\)> tavrin_features(rand(3, 10))
%!error <row 2 does> tavrin_features([1 2 3; Inf 0 0])
%!error <Keys\(2\) is 7, but P has 5 rows> tavrin_features(rand(5, 3), 'Keys', [1 7])
%!error <Radius must be a positive> tavrin_features(rand(5, 3), 'Radius', -1)
%!error <MaxNeighbours must be a positive whole number> tavrin_features(rand(5, 3), 'MaxNeighbours', 2.5)
%!error <Normals must have one normal per row of P> tavrin_features(rand(5, 3), 'Normals', ones(4, 3))
%!error <no point apart from its nearest neighbour> tavrin_features([1 2 3; 1 2 3])
%!error <no point apart from its nearest neighbour> tavrin_features([0 0 0; 0 0 0; 5 5 5; 5 5 5])
%!error <Unknown option 'Foo'> tavrin_features(rand(5, 3), 'Foo', 1)

%!demo
%! % A bumpy sheet, and a moved, noisy, partial copy of it: FPFH
%! % descriptors of both, candidates by nearest descriptors, and the pose
%! % tavrin_match finds from them.
%! rand('seed', 1);  randn('seed', 1);
%! xy = 2 * rand(4000, 2) - 1;
%! bumps = [0.3 0.2 0.3 0.4; -0.4 0.5 0.2 -0.3; 0.1 -0.6 0.25 0.3; -0.5 -0.3 0.15 0.2; 0.7 0.7 0.2 -0.25];
%! z = zeros(4000, 1);
%! for b = 1:rows(bumps)
%!   z = z + bumps(b, 4) * exp(-sum((xy - bumps(b, 1:2)) .^ 2, 2) / (2 * bumps(b, 3) ^ 2));
%! end
%! Q = [xy, z];                                 % the model
%! part = find(xy(:, 1) > -0.5);
%! [R, ~] = qr(randn(3));  R = R * det(R);
%! P = Q(part, :) * R' + [1 2 3] + 0.0005 * randn(numel(part), 3);   % the scene
%! [FP, NP] = tavrin_features(P);  [FQ, NQ] = tavrin_features(Q);
%! candidate_matches = tavrin_candidates(FP, FQ, 2);
%! result = tavrin_match(P, Q, candidate_matches);
%! printf('%d candidates, %d of them right; %d chosen, status %s\n', columns(candidate_matches), ...
%!        nnz(part(candidate_matches(1, :)) == candidate_matches(2, :)'), columns(result.matches), result.status);
%! printf('rotation error %.2g, translation error %.2g\n', norm(result.R - R), norm(result.t(:) - [1; 2; 3]));
%! printf('normals of the scene that face as the moved model''s: %d of %d\n', ...
%!        nnz(sum(NP .* (NQ(part, :) * R'), 2) > 0), rows(P));
