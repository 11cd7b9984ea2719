function [samples, D] = tavrin_samples(V, F, k)
% TAVRIN_SAMPLES  Farthest-point samples of a mesh and their geodesic distances.
%
%   samples = tavrin_samples(V, F, k)
%   [samples, D] = tavrin_samples(V, F, k)
%
%   k vertices spread evenly over the surface by geodesic distance
%   (farthest-point sampling): the first is the vertex farthest from
%   vertex 1, each next one the vertex farthest from all samples so far
%   (ties: the lowest number). D holds their geodesic distances
%   (tavrin_geodesics), ready as the DS or DM of the payoff
%   (tavrin_match's 'DS' and 'DM'), where distances that survive bending
%   match two poses of one body. Each new sample's distances are marched
%   only where it is the nearest sample, so the choice costs about a few
%   whole distance fields; then, the samples ranked by their distance from
%   the first, each sample's field marched only as far as the samples
%   ranked after it, split over the threads (TAVRIN_THREADS, else every
%   core; the same D for every count), gives D. Ctrl-C stops between
%   samples.
%
%   Arguments:
%     V, F  the mesh, as tavrin_geodesics takes it (nV-by-3 vertices,
%           nF-by-3 triangles of 1-based vertex numbers).
%     k     whole number of samples, from 1 to nV.
%
%   Outputs:
%     samples  k-by-1 double: the sample vertices (rows of V), in the
%              order chosen.
%     D        k-by-k double, symmetric with a zero diagonal: D(a, b) is
%              the geodesic distance between samples a and b, from the
%              field of the one of them ranked first (the same doubles as
%              its whole field, tavrin_geodesics, gives).
%
%   Errors (identifiers tavrin_samples:...): usage; the mesh's, as
%   tavrin_geodesics lists them; invalidK (k not a whole number from 1 to
%   nV); invalidThreads; outOfMemory.
%
%   Example:
%     [x, y] = meshgrid(0:0.05:1);
%     V = [x(:), y(:), zeros(numel(x), 1)];
%     F = delaunay(x(:), y(:));
%     [samples, D] = tavrin_samples(V, F, 20);
%     plot(V(:, 1), V(:, 2), '.', V(samples, 1), V(samples, 2), 'o');
%
%   See also TAVRIN_GEODESICS, TAVRIN_SIGNATURES, TAVRIN_MATCH.

  error('tavrin_samples:notBuilt', ...
        'tavrin_samples: the tavrin_samples plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!shared V, F
%! [x, y] = meshgrid(0:0.05:2, 0:0.05:1);
%! V = [x(:), y(:), zeros(numel(x), 1)];
%! F = delaunay(x(:), y(:));
%!test
%! % On a flat sheet D is the samples' straight-line distances; the first
%! % sample is the corner farthest from vertex 1; the covering radius (the
%! % largest distance of a vertex to its nearest sample) falls as k grows,
%! % and stays within twice sqrt(area / k).
%! last = Inf;
%! for k = [1 5 20 80]
%!   [samples, D] = tavrin_samples(V, F, k);
%!   assert(size(samples), [k 1]);
%!   assert(samples(1), rows(V));
%!   P = V(samples, 1:2);
%!   assert(D, sqrt((P(:, 1) - P(:, 1)') .^ 2 + (P(:, 2) - P(:, 2)') .^ 2), 1e-12);
%!   radius = max(min(tavrin_geodesics(V, F, samples), [], 2));
%!   assert(radius < last && radius <= 2 * sqrt(2 / k));
%!   last = radius;
%! end
%!error <k must be a whole number of samples from 1 to the 861> tavrin_samples(V, F, 862)
%!error <k must be a whole number> tavrin_samples(V, F, 2.5)
%!error <k must be a real scalar> tavrin_samples(V, F, 'a')
%!error <Usage> tavrin_samples(V, F)

%!demo
%! % 30 samples spread over a wavy sheet, and the largest distance of a
%! % vertex to its nearest sample.
%! [x, y] = meshgrid(0:0.04:2, 0:0.04:1);
%! V = [x(:), y(:), 0.2 * sin(3 * x(:))];
%! at = reshape(1:numel(x), size(x));
%! a = at(1:end - 1, 1:end - 1);  b = at(1:end - 1, 2:end);  c = at(2:end, 1:end - 1);  d = at(2:end, 2:end);
%! F = [a(:), b(:), d(:); a(:), d(:), c(:)];
%! [samples, D] = tavrin_samples(V, F, 30);
%! radius = max(min(tavrin_geodesics(V, F, samples), [], 2));
%! printf('%d samples: covering radius %.3g, nearest pair %.3g apart\n', numel(samples), radius, ...
%!        min(D(D > 0)));
