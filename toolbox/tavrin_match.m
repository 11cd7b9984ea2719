function result = tavrin_match(P, Q, varargin)
% TAVRIN_MATCH  Consistent matches and the rigid motion between two point clouds.
%
%   result = tavrin_match(P, Q)
%   result = tavrin_match(P, Q, name, value, ...)
%   result = tavrin_match(P, Q, candidate_matches)
%   result = tavrin_match(P, Q, candidate_matches, name, value, ...)
%   result = tavrin_match([], [], candidate_matches, 'DS', DS, 'DM', DM, ...)
%
%   From the points alone (no candidate_matches; 3-D points), the
%   candidates come from the clouds themselves:
%     a. keypoints: both clouds reduced by one voxel grid (as
%        tavrin_downsample does), its side chosen from the scene's spacing
%        so that the scene gives about 'Keypoints' of them;
%     b. descriptors: each keypoint's normal (local principal components
%        within 'NormalRadius', oriented consistently) and FPFH descriptor
%        (within 'FeatureRadius'), as tavrin_features computes them;
%     c. candidates: the 'Neighbours' scene keypoints of nearest
%        descriptors for each model keypoint (as tavrin_candidates finds
%        them);
%     d. the registration below, between the keypoints;
%     e. the final refinement of its pose on the whole clouds ('Refine',
%        on by default here).
%   An open surface has no inside, so its normals may come out turned one
%   way in the scene and the other in the model; the model's descriptors
%   are therefore computed both ways, steps c and d run for each (for the
%   normals turned over only where those as oriented give no answer, or
%   where a cloud's normals do not face clearly away from its centroid,
%   as on a sheet), and the answer kept is the one whose pose puts more
%   model keypoints within a voxel of a scene keypoint
%   (keypoints.turned_over says which).
%
%   With candidate_matches:
%   Chooses, among candidate matches between the samples of a scene P and
%   of a model Q, the ones that agree with each other, from the data alone:
%     1. drops duplicate candidates (result.duplicates counts them);
%     2. derives the payoff's parameters from the sample spacing h (see
%        "Scale" below) unless they are given;
%     3. builds the payoff of the candidates: dense (as pairloom does) up
%        to 'DenseLimit' candidates, the sparse layout (as pairloom_sparse
%        does) above;
%     4. extracts consistent groups as tavrin_groups does, removing with
%        each group the candidates that conflict with it;
%     5. rigid problems ('Rigid', the default when points are given): each
%        group proposes a pose, a rotation and translation fitted to it by
%        least squares without reflection, refitted without the members
%        farther than 3 tolerances from it, then completed with every
%        candidate that agrees with it within the tolerance (one match per
%        scene and per model sample, the closest first) and refitted to
%        that set until the set no longer changes;
%     6. hypotheses are poses, not match sets: a group whose rotation lies
%        within 10 degrees of a stronger hypothesis's, and whose matches
%        that pose mostly explains, joins it, and the pooled hypothesis is
%        refitted and completed. Each hypothesis is judged by how it fits
%        (refitted on the points, the share of model samples it lays within
%        h of a scene sample, as fitness reads it) and by its matches, which
%        must stand out from those a pose gathers by chance (the count
%        expected were each candidate's scene sample drawn at random, from
%        the scene's density around each moved model sample). The answer
%        is the pose that fits clearly best (no pose apart fits within 1.25
%        times as well) or, among those that fit about as well, the one
%        that gathers twice the matches of any other; or, as before, the
%        one that gathers twice the matches of any distinct hypothesis (one
%        turned further counts all its matches) and lays a tenth of the
%        smaller cloud's samples onto the other. Either way its matches
%        must number 1.7 times the count that stands out (the count itself
%        where no other pose gathers a single match), 6 times where it
%        gathers fewer than twice the matches of some pose apart: on few
%        matches a wrong pose that lays faces onto faces fits as well as
%        the correct one.
%        Otherwise nothing is chosen, the status says why, and rivals
%        holds the poses weighed;
%     7. the kept pose is refined on the points themselves (iterative
%        closest points), and the selection is one candidate per model
%        sample within h of it, whose scene sample lies (nearly) nearest to
%        the moved model sample.
%   The consistent core of step 4 is tight and misses correct matches
%   whose distances noise has spoiled; the completion of step 5 recovers
%   them, and judging poses rather than groups recovers from groups that
%   are consistent by chance, and from correct groups that cover different
%   parts of the overlap.
%
%   Arguments:
%     P                  nS-by-d real matrix, one scene sample per row (d = 2
%                        or 3 for a pose, any d with 'Rigid', false),
%                        without NaN or Inf; [] when 'DS'
%                        and 'DM' are given and no pose is wanted.
%     Q                  nM-by-d, the model samples, the same way.
%     candidate_matches  2-by-N: the scene sample number in row 1, the model
%                        sample number in row 2, 1-based whole numbers (as
%                        pairloom takes them, e.g. from tavrin_candidates);
%                        [] or 2-by-0 for none.
%
%   Options from the points alone (name-value pairs, or one struct):
%     'Voxel'          the keypoints' voxel side; default chosen from the
%                      scene's spacing h (see "Scale") and its size so
%                      that the scene gives about 'Keypoints' keypoints
%                      (never below h; stray points, each a keypoint of
%                      its own, not counted).
%     'Keypoints'      default 1500, the scene keypoints aimed at.
%     'NormalRadius'   default 2 voxels;  'FeatureRadius'  default 5 voxels.
%     'Neighbours'     default 3, the candidates per model keypoint.
%     'Mutual', 'Ratio'  as tavrin_candidates takes them (default false, 1).
%   These apply only without candidate_matches; 'DS' and 'DM' only with them.
%
%   Options (name-value pairs, names in any case; or one struct):
%     'DS', 'DM'     nS-by-nS and nM-by-nM distances between the samples
%                    (e.g. geodesic distances); default the Euclidean
%                    distances between the rows of P and of Q.
%     'Spacing'      h, default the spacing of the scene samples (see
%                    "Scale").
%     'Sigma'        pairloom's kernel coefficient, default 1 / h^2.
%     'MinDist'      pairloom's distance filter, default h.
%     'Tolerance'    the largest distance between a scene sample and its
%                    model sample moved by the pose for a match to agree
%                    with the pose; default, for each group, twice the
%                    median residual of its own fit, and at least h (so it
%                    holds for models sampled independently of the scene as
%                    for noisy copies of its samples).
%     'Rigid'        logical, default true when P and Q are given, false
%                    otherwise; needs P and Q. Without it the selection is
%                    the first group.
%     'MaxGroups'    default 10;  'MinSize'  default 3;  'Starts'  default 5;
%     'Toll'         default 1e-7;  'MaxIters'  default max(10000, 20 N):
%                    the group extraction's settings (see tavrin_groups).
%     'Layout'       'auto' (default), 'dense' or 'sparse'.
%     'DenseLimit'   default 1000: 'auto' builds a dense N-by-N payoff up
%                    to this many candidates, and the sparse layout above.
%     'Threshold'    default 1e-6: payoffs up to it are not stored in the
%                    sparse layout.
%     'MaxDist'      on the sparse layout, pairs of matches farther apart
%                    than this in the scene or in the model earn nothing
%                    (a locality bound that keeps the layout small and its
%                    work growing with N rather than N^2); default Inf up
%                    to 20000 candidates, 10 h above (the groups are then
%                    local patches, which the pose hypotheses pool).
%     'Refine'       logical, default true from the points alone, false
%                    with candidate_matches: refine an 'ok' answer's pose on
%                    the 3-D points by robust point-to-plane ICP, on the
%                    clouds thinned by a fine voxel grid (half the
%                    keypoints' voxel from the points alone, half of h with
%                    candidates), from the pose tolerance down; its pose is
%                    kept only where it fits the points better (a lower
%                    fitness*inlier_rmse^2 + (1-fitness)*D^2 within D, half
%                    the fine voxel), and the selection then comes from it:
%                    one candidate per model sample within twice the median
%                    residual of the matches selected before (at most
%                    h, or the Tolerance given).
%     'Verbose'      logical, default false: print one line per stage and
%                    per group.
%
%   Scale. h is the mean distance from each scene sample to its nearest
%   neighbour, made robust: samples far closer together than the cloud's
%   typical cell (duplicates and near-duplicates) count as one place, and
%   stray samples, whose nearest neighbour lies 32 times the median
%   nearest distance away or more (outliers, a point far off), are left
%   out where they would move the mean by more than 1 %; on a cloud
%   without such samples it is the plain mean. The
%   defaults are Sigma = 1 / h^2 (a distance difference of h earns
%   exp(-1)) and MinDist = h (pairs of neighbouring samples, whose
%   distances agree whatever the matches, earn nothing). Every default
%   scales with the data and every distance is computed from coordinate
%   differences (rescaled where squares would overflow or underflow), so
%   inputs scaled by any factor, or shifted far from the origin, give the
%   same selection. Coordinates must lie within 1e-153 to 1e153 in
%   magnitude (the largest at least 1e-153, none above 1e153), and so must
%   the spacing derived from them: beyond, squared distances overflow or
%   lose their digits, and the call ends at once (outOfRange).
%
%   Output: a struct with fields
%     selected    1-by-K indices of the chosen matches into
%                 candidate_matches (the first of duplicates), ascending;
%     matches     2-by-K, those columns of candidate_matches;
%     groups      the groups (G-by-1 struct array, fields as tavrin_groups
%                 gives them: matches as indices into candidate_matches,
%                 pop, payoff, iters, err, start), with R and t, the pose
%                 each group proposes ([] where its model samples give none);
%     R, t        the pose: scene sample ~ R * model sample + t, that is
%                 P(s, :) ~ Q(m, :) * R' + t ([] without a pose; the best
%                 pose found, also when the status is 'weak');
%     transform   the (d+1)-by-(d+1) homogeneous transform [R t'; 0 1]
%                 ([] without a pose);
%     residuals   1-by-K distances |R q + t - p| of the chosen matches
%                 (NaN without a pose);
%     gathered    1-by-G, the matches that the pose of each group gathers
%                 (-1 where the group gives no pose; empty when not rigid);
%     fitness     as Open3D's: the share of model points that the pose
%                 puts within inlier_distance of a scene point (over P
%                 and Q themselves from the points alone, over the
%                 samples with candidates given; 0 without a pose);
%     inlier_rmse the root mean square of those points' distances to
%                 their nearest scene points (0 when there is none, NaN
%                 without a pose);
%     inlier_distance  the distance that counts as an inlier: the pose
%                 tolerance, params.tolerance (NaN without a pose);
%     selected_share   the chosen matches per model sample;
%     refined     true where the final refinement ('Refine') fitted the
%                 points better, so that R and t are its pose and the
%                 selection comes from it;
%     R_before, t_before  the pose before the refinement ([] where it did
%                 not run: off, or no 'ok' answer);
%     fitness_before, inlier_rmse_before  that pose's fitness and
%                 inlier_rmse within the same inlier_distance (NaN where
%                 the refinement did not run);
%     rivals      R-by-1 struct array of the distinct poses the decision
%                 weighed (0-by-1 without a pose): the answer's first (as
%                 decided, before any refinement), then the others, those
%                 that fit best first (at most 8), each with R, t, fitness
%                 and inlier_rmse (its fit over the samples, as fitness
%                 reads it, within the spacing or the Tolerance given;
%                 from the points alone over the keypoints) and matches
%                 (the candidates it gathers). Where the status is 'weak'
%                 because another pose fits about as well (a symmetric
%                 shape, or too little overlap), a user can choose here;
%     status      'ok'; 'none' (no candidates, or no group of at least
%                 MinSize matches); 'weak' (no pose stands out: the
%                 candidates hold too few correct matches, nothing is
%                 selected); or 'degenerate' (the model samples of every
%                 group lie on a line, or spread across it by less than
%                 a millionth of their length, so no rotation about it
%                 follows: the first group is selected without one; a
%                 plane determines the pose);
%     message     one line saying what the status means for these data;
%     duplicates  the number of duplicate candidates dropped;
%     params      the parameters used: spacing, sigma, min_dist,
%                 tolerance (the chosen pose's), layout, threshold,
%                 max_dist, rigid;
%     timings     seconds: prepare (checks, duplicates, spacing),
%                 distances (DS and DM from the points), payoff, solver
%                 (inside the dynamics), groups (the rest of the group
%                 extraction), pose, refine (the final refinement and the
%                 selection from it); total, their sum. From the points
%                 alone also keypoints, normals, features and candidates
%                 first, and total is the whole call's (both ways'
%                 registrations);
%     candidates  from the points alone: the 2-by-N candidate matches the
%                 call made, as rows of P and Q (each keypoint's nearest
%                 point), which selected, matches and the groups index;
%     keypoints   from the points alone: what the registration worked on:
%                 scene and model (the keypoints, m-by-3: the voxel grid's
%                 means, which residuals and the pose refer to),
%                 scene_rows and model_rows (each keypoint's nearest row of
%                 P or Q), voxel, normal_radius, feature_radius, neighbours,
%                 turned_over and overlap (model keypoints the pose puts
%                 within a voxel of a scene keypoint).
%   Every status but 'ok' also raises a warning with the identifier
%   tavrin_match:none, tavrin_match:weak or tavrin_match:degenerate.
%
%   Errors (identifiers tavrin_match:...): usage; invalidP, invalidQ (not
%   a real matrix with one sample per row, NaN or Inf, or different
%   numbers of columns: where points given one per column, 3-by-n, explain
%   it, the message says to transpose P, Q or both); invalidDS, invalidDM (not square, of the wrong
%   size, negative, NaN or Inf); invalidCandidates; sceneSample,
%   modelSample (a sample number out of range); noSpread (no spacing
%   follows: fewer than two scene samples, or all at one place);
%   unknownOption; invalidOption; noPoints ('Rigid' without P and Q);
%   poseDimension ('Rigid' on points of other than 2 or 3 coordinates, or
%   the points alone of other than 3);
%   nonFinite (a group's payoff is NaN or Inf); outOfRange (coordinates or
%   their spacing beyond 1e-153 to 1e153); outOfMemory. P, Q,
%   candidate_matches (also sparse) and the numeric options may be of any
%   real numeric class; everything is computed in double.
%
%   Example, from the points alone:
%     [P, ~] = tavrin_read('scan_a.ply');   % examples/data in the source tree
%     [Q, ~] = tavrin_read('scan_b.ply');
%     result = tavrin_match(P, Q);
%     result.status, result.R, result.t     % P ~ Q * R' + t
%     tavrin_plot(result, P, Q);
%
%   Example, with candidates:
%     rand('seed', 1);
%     P = rand(60, 3);                           % scene
%     a = 0.5;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
%     Q = (P(1:40, :) - 2) * R;                  % model: part of it, moved
%     M = [1:40, 41:60; 1:40, 1:20];             % 40 right, 20 wrong candidates
%     result = tavrin_match(P, Q, M);
%     result.selected                            % 1:40
%     result.R - R                               % ~0 (and result.t ~ [2 2 2])
%
%   See also TAVRIN_READ, TAVRIN_DOWNSAMPLE, TAVRIN_FEATURES, TAVRIN_CANDIDATES,
%   TAVRIN_PLOT, TAVRIN_GROUPS, PAIRLOOM, TAVRIN, TAVRIN_SPARSE.

  error('tavrin_match:notBuilt', ...
        'tavrin_match: the tavrin_match plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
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
%! evalc('S = pairloom(M, tavrin_distances(P), tavrin_distances(Q), 1 / h ^ 2, zeros(1, 60), zeros(1, 40), h);');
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
%!error <as P \(one sample per row: transpose Q\?\)\.> tavrin_match(P, Q.', M)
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
%! shape = @(X) sort(tavrin_distances(X), 2)(:, 2:9)';
%! M = tavrin_candidates(shape(P), shape(Q), 3);
%! result = tavrin_match(P, Q, M, 'Verbose', true);
%! correct = part(result.matches(2, :))' == result.matches(1, :);
%! printf('%d of %d selected matches are right; rotation error %.2g\n', ...
%!        nnz(correct), numel(correct), norm(result.R' - R));
%!test
%! % From the points alone: two samplings of a bumpy sheet, the model the
%! % whole sheet turned and shifted, the scene a part of it.
%! rand('seed', 5);
%! sheet = @(u, v) [u, v, 0.3 * sin(3 * u) .* cos(2 * v) + 0.1 * sin(7 * v)];
%! u = 2 * rand(6000, 1) - 1;  v = 2 * rand(6000, 1) - 1;
%! P = sheet(u, v);  P = P(P(:, 1) < 0.5, :);
%! a = 0.7;  R = [cos(a) -sin(a) 0; sin(a) cos(a) 0; 0 0 1];
%! Q = sheet(2 * rand(6000, 1) - 1, 2 * rand(6000, 1) - 1) * R' + [0.3 -0.2 0.5];
%! r = tavrin_match(P, Q);
%! assert(r.status, 'ok');
%! assert(r.R, R', 0.02);                     % P ~ Q * R_est' + t: R_est = R'
%! assert(r.matches, r.candidates(:, r.selected));
%! assert(all(r.candidates(1, :) <= rows(P)) && all(r.candidates(2, :) <= rows(Q)));
%! assert(r.keypoints.feature_radius, 5 * r.keypoints.voxel);
%! % The same voxel given gives the same doubles.
%! s = tavrin_match(P, Q, 'Voxel', r.keypoints.voxel);
%! assert(s.R, r.R);
%!error <apply to matching from the points alone> tavrin_match(rand(9, 3), rand(9, 3), [1; 1], 'Voxel', 1)
%!error <takes 3-D points> tavrin_match(rand(9, 2), rand(9, 2))
