function [S, values, vectors, mass] = tavrin_signatures(V, F, varargin)
% TAVRIN_SIGNATURES  Heat or wave kernel signatures of a mesh's vertices.
%
%   S = tavrin_signatures(V, F)
%   [S, values, vectors, mass] = tavrin_signatures(V, F, 'Kind', kind, 'Eigenpairs', n, 'Scales', m)
%
%   Descriptors of the vertices that survive bending: from the n lowest
%   eigenpairs of the cotangent Laplacian, L phi = lambda M phi with the
%   lumped mass M (Spectra's shift-invert Lanczos over a sparse Cholesky
%   factorization), taken on the mesh scaled to unit area, so that a
%   mesh and its copy at another size have the same signatures.
%     'hks'  the heat kernel signature (Sun, Ovsjanikov and Guibas 2009):
%            at m times log-spaced from 4 ln 10 / lambda_max to
%            4 ln 10 / lambda_1, sum_i exp(-lambda_i t) phi_i(x)^2 over
%            the heat trace sum_i exp(-lambda_i t).
%     'wks'  the wave kernel signature (Aubry, Schlickewei and Cremers
%            2011): at m log-energies e spaced from log lambda_1 to
%            log lambda_max, sum_i phi_i(x)^2 g_i(e) over sum_i g_i(e),
%            g_i(e) = exp(-(e - log lambda_i)^2 / (2 sigma^2)),
%            sigma = 7 (their span) / m.
%   The eigenvectors are M-orthonormal and each signed so that its entry
%   of largest magnitude is positive; the same mesh gives the same doubles
%   every run. Ctrl-C stops the iteration.
%
%   Arguments:
%     V, F  the mesh, as tavrin_geodesics takes it.
%   Options (name-value pairs, names in any case, or one struct):
%     'Kind'        'wks' (the default) or 'hks'.
%     'Eigenpairs'  whole number n of eigenpairs, from 2 to nV - 1
%                   (default 50, at most nV - 1).
%     'Scales'      whole number m of values per vertex (default 100).
%
%   Outputs:
%     S        m-by-nV double: one descriptor per column, as
%              tavrin_candidates takes them.
%     values   n-by-1 double: the eigenvalues, ascending (0 first).
%     vectors  nV-by-n double: the eigenvectors, one per column.
%     mass     nV-by-1 double: the lumped mass (a third of the area of
%              the triangles on each vertex; its sum is the area).
%
%   Errors (identifiers tavrin_signatures:...): usage, unknownOption; the
%   mesh's, as tavrin_geodesics lists them; invalidKind, invalidEigenpairs,
%   invalidScales; noConvergence, notFactored (the eigensolver);
%   outOfMemory.
%
%   Example:
%     [x, y, z] = sphere(30);
%     P = unique(round([x(:), y(:), z(:)] * 1e12) / 1e12, 'rows');
%     T = convhulln(P);
%     [S, values] = tavrin_signatures(P, T, 'Kind', 'hks', 'Eigenpairs', 16);
%     values'   % 0, then about 2 (three times), 6 (five times), 12, ...
%
%   See also TAVRIN_CANDIDATES, TAVRIN_SAMPLES, TAVRIN_GEODESICS.

  error('tavrin_signatures:notBuilt', ...
        'tavrin_signatures: the tavrin_signatures plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!shared V, F, W
%! % A jittered sheet and the same sheet rolled into a cylinder: an exact
%! % isometry (columns a chord 0.1 apart, the rectangles stay flat).
%! rand('seed', 3);
%! [i, j] = meshgrid(0:20, 0:12);
%! h = [0, (1:11) + 0.6 * (rand(1, 11) - 0.5), 12] * 0.1;
%! z = h(j(:) + 1)';
%! step = 2 * asin(0.1 / 1.0);
%! V = [0.1 * i(:), z, zeros(numel(i), 1)];
%! W = [0.5 * cos(step * i(:)), 0.5 * sin(step * i(:)), z];
%! F = delaunay(0.1 * i(:), z);
%!test
%! % HKS and WKS unchanged by the isometry and by scaling the mesh.
%! for kind = {'hks', 'wks'}
%!   S = tavrin_signatures(V, F, 'Kind', kind{1}, 'Eigenpairs', 30, 'Scales', 17);
%!   assert(size(S), [17, rows(V)]);
%!   assert(tavrin_signatures(W, F, 'Kind', kind{1}, 'Eigenpairs', 30, 'Scales', 17), S, -1e-6);
%!   assert(tavrin_signatures(3.7 * V - 2, F, 'Kind', kind{1}, 'Eigenpairs', 30, 'Scales', 17), S, -1e-6);
%! end
%!test
%! % M-orthonormal eigenvectors, ascending eigenvalues from 0, the mass
%! % summing to the area.
%! [S, values, vectors, mass] = tavrin_signatures(V, F, 'Eigenpairs', 12);
%! assert(size(S), [100, rows(V)]);
%! assert(vectors' * (mass .* vectors), eye(12), 1e-8);
%! assert(issorted(values) && abs(values(1)) < 1e-8);
%! assert(sum(mass), 2.4, 1e-12);
%!error <Kind must be 'hks'> tavrin_signatures(V, F, 'Kind', 'fpfh')
%!error <Eigenpairs must be a whole number from 2 to nV - 1 = 272> tavrin_signatures(V, F, 'Eigenpairs', 273)
%!error <Scales must be a positive whole number> tavrin_signatures(V, F, 'Scales', 0)
%!error <severalComponents|connected components> tavrin_signatures([V; V + 5], [F; F + rows(V)])
%!error <Usage> tavrin_signatures(V)

%!demo
%! % The wave kernel signatures of a sheet and of the same sheet rolled
%! % into a cylinder agree: bending without stretching leaves them be.
%! [i, j] = meshgrid(0:20, 0:12);
%! step = 2 * asin(0.1 / 1.0);
%! V = [0.1 * i(:), 0.1 * j(:), zeros(numel(i), 1)];
%! W = [0.5 * cos(step * i(:)), 0.5 * sin(step * i(:)), 0.1 * j(:)];
%! F = delaunay(V(:, 1), V(:, 2));
%! S = tavrin_signatures(V, F, 'Eigenpairs', 30);
%! R = tavrin_signatures(W, F, 'Eigenpairs', 30);
%! printf('largest relative difference %.2g over %d descriptors of %d values\n', ...
%!        max(abs(S(:) - R(:)) ./ abs(S(:))), columns(S), rows(S));
