function [K, owner, nearest] = tavrin_downsample(P, voxel)
% TAVRIN_DOWNSAMPLE  Keypoints of a point cloud: one per occupied cell of a voxel grid.
%
%   K = tavrin_downsample(P, voxel)
%   [K, owner, nearest] = tavrin_downsample(P, voxel)
%
%   Lays a grid of cubes of side voxel over the points, anchored at their
%   smallest coordinates: point i falls in the cell
%   floor((P(i, k) - min(P(:, k))) / voxel) along each coordinate k. Each
%   occupied cell gives one keypoint, the mean of its points (summed in
%   row order). Keypoints are numbered in the order their cells are first
%   met going down the rows of P, so the result does not depend on how a
%   hash or sort would order the cells. The keypoints of two clouds, their
%   tavrin_features and tavrin_candidates give the candidate matches of
%   tavrin_match at a fraction of the points.
%
%   Arguments:
%     P      n-by-d real numeric matrix, one point per row (d = 1, 2 or 3,
%            as tavrin_match takes points), without NaN or Inf. Points
%            given one per column (1 to 3 rows and more columns) are
%            refused with a hint to transpose them.
%     voxel  positive, finite real scalar: the side of a cell, in the
%            units of P.
%
%   Outputs:
%     K        m-by-d double: the keypoints, one per row (m <= n).
%     owner    n-by-1 double, 1-based: owner(i) is the keypoint of point i,
%              so K(owner, :) puts every point on its cell's mean.
%     nearest  m-by-1 double, 1-based: nearest(j) is the point of keypoint
%              j's cell nearest to the keypoint (ties: the lower row), so
%              P(nearest, :) are keypoints that are samples of the cloud,
%              and their normals, features or matches those of the
%              samples.
%
%   Errors (identifiers tavrin_downsample:...): usage (other than two
%   arguments, or more than three outputs); invalidPoints (P not a real
%   numeric 2-D matrix of 1 to 3 columns); transposedPoints (P given one
%   point per column); nonFinitePoints (NaN or Inf in P, naming the row);
%   invalidVoxel (voxel not a positive, finite real scalar); outOfMemory;
%   interrupted (Ctrl-C).
%
%   Example:
%     P = [0 0; 0.5 0.25; 1.5 0; 0.25 0.5];
%     [K, owner, nearest] = tavrin_downsample(P, 1)
%     % K = [0.25 0.25; 1.5 0], owner = [1; 1; 2; 1], nearest = [2; 3]
%     % (rows 2 and 4 lie 0.25 from the first keypoint: the lower row)
%
%   See also TAVRIN_FEATURES, TAVRIN_CANDIDATES, TAVRIN_MATCH.

  error('tavrin_downsample:notBuilt', ...
        'tavrin_downsample: the tavrin_downsample plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!test
%! % The worked example: means, owners and the sample nearest each mean
%! % (rows 2 and 4 tie: the lower row).
%! [K, owner, nearest] = tavrin_downsample([0 0; 0.5 0.25; 1.5 0; 0.25 0.5], 1);
%! assert(num2hex(K), num2hex([0.25 0.25; 1.5 0]));
%! assert(owner, [1; 1; 2; 1]);
%! assert(nearest, [2; 3]);
%!test
%! % Keypoints numbered by the first row of their cell; every point in its
%! % keypoint's cell; each keypoint the mean of its points and nearest the
%! % nearest of them. Far from the origin too, with many ties.
%! rand('seed', 7);
%! for offset = [0 1e6]
%!   P = offset + floor(rand(2000, 3) * 40) / 64;
%!   voxel = 0.1;
%!   [K, owner, nearest] = tavrin_downsample(P, voxel);
%!   cells = floor((P - min(P)) / voxel);
%!   [~, first] = unique(cells, 'rows', 'first');
%!   first = sort(first);
%!   assert(size(K, 1), numel(first));
%!   assert(owner(first), (1:numel(first))');
%!   assert(cells, cells(first(owner), :));
%!   for j = 1:size(K, 1)
%!     rows = find(owner == j);
%!     assert(num2hex(K(j, :)), num2hex(sum(P(rows, :), 1) / numel(rows)));
%!     d = sqrt(sum((P(rows, :) - K(j, :)) .^ 2, 2));
%!     assert(nearest(j), rows(find(d == min(d), 1)));
%!   end
%! end
%!test
%! % Numeric classes count by value; no points, no keypoints.
%! P = [1 2; 3 4; 1.2 2.1];
%! [K, o] = tavrin_downsample(int16(round(10 * P)), single(10));
%! assert(o, [1; 2; 1]);
%! [K, o, r] = tavrin_downsample(zeros(0, 3), 1);
%! assert(size(K), [0 3]);  assert(size(o), [0 1]);  assert(size(r), [0 1]);
%!error <transpose it> tavrin_downsample(rand(3, 10), 1)
%!error <row 2 does> tavrin_downsample([1 2; NaN 3], 1)
%!error <voxel must be a positive> tavrin_downsample(rand(5, 3), 0)
%!error <voxel must be a positive> tavrin_downsample(rand(5, 3), Inf)
%!error <Usage> tavrin_downsample(rand(5, 3))

%!demo
%! % A dense wavy sheet thinned to cells of 0.1: the keypoints, the samples
%! % nearest them, and how many points each stands for.
%! rand('seed', 1);
%! xy = rand(20000, 2);
%! P = [xy, 0.1 * sin(6 * xy(:, 1))];
%! [K, owner, nearest] = tavrin_downsample(P, 0.1);
%! counts = accumarray(owner, 1);
%! printf('%d points, %d keypoints, %d to %d points per cell\n', rows(P), rows(K), min(counts), max(counts));
%! printf('the sample nearest a keypoint lies %.3g from it at most\n', ...
%!        max(sqrt(sum((P(nearest, :) - K) .^ 2, 2))));
