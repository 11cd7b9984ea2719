function D = tavrin_distances(varargin)
% TAVRIN_DISTANCES  Distances between points, by the toolbox's one distance rule.
%
%   D = tavrin_distances(P)
%   D = tavrin_distances(P, Q)
%
%   P is an nS-by-d real double matrix, one point per row; Q an nM-by-d one
%   (the same number of columns). D is nS-by-nS, D(i, j) the distance
%   between rows i and j of P; or nS-by-nM, D(i, j) between row i of P and
%   row j of Q. Each distance is computed from the coordinate differences,
%   sqrt(sum((a - b).^2)) with the sum in coordinate order, and rescaled by
%   the largest difference where that sum overflows or underflows, so it
%   holds far from the origin and at any magnitude (never from
%   |a|^2 + |b|^2 - 2 a.b, which loses every digit for points far from the
%   origin). tavrin_distances(P) is symmetric bit for bit with a zero
%   diagonal. A NaN coordinate gives NaN distances (which the payoff
%   builders' min_dist and max_dist then filter nothing by); an infinite
%   one gives Inf, or NaN against a point with the same infinity.
%
%   DS = tavrin_distances(P) and DM = tavrin_distances(Q) are the distances
%   the payoff builders from coordinates compute (the C++ cores'
%   build_coordinate_payoff and build_sparse_coordinate_payoff): PAIRLOOM
%   and PAIRLOOM_SPARSE over them give those payoffs bit for bit.
%
%   The columns are split over every core of the machine, with the same D
%   for any count (setenv('TAVRIN_THREADS', '1') sets the count).
%
%   Points come one per row: a d-by-n P is n points' coordinates read as d
%   points of n coordinates, a legal call that tavrin_distances(P) cannot
%   tell from a sideways one (its D is d-by-d); transpose such a P. With Q,
%   a column count other than P's that a transpose of P, of Q or of both
%   would mend ends with a message saying which to transpose.
%
%   Errors (identifiers tavrin_distances:...): usage, invalidP, invalidQ
%   (not a real full double matrix, or a column count other than P's),
%   invalidThreads, outOfMemory (the message gives the size). Ctrl-C stops it
%   (in MATLAB with tavrin_distances:interrupted).
%
%   Example:
%     D = tavrin_distances([0 0; 3 4; 6 8])
%     % D = [0 5 10; 5 0 5; 10 5 0]
%
%   See also PAIRLOOM, PAIRLOOM_SPARSE, TAVRIN_MATCH.
  error('tavrin_distances:notBuilt', ...
        'The tavrin_distances plug-in is not built: build the toolbox so that tavrin_distances.mex sits beside this file.');
end

%!test
%! % Known distances; the one-set form is symmetric with a zero diagonal.
%! assert (tavrin_distances ([0 0; 3 4; 6 8]), [0 5 10; 5 0 5; 10 5 0]);
%! assert (tavrin_distances ([0 0; 3 4], [0 4; 6 8; 3 4]), [4 10 5; 3 5 0]);
%!test
%! % Far from the origin and at tiny scales the differences decide; NaN
%! % propagates; points with no coordinates are at distance 0.
%! assert (tavrin_distances ([1e17 0; 1e17+16 0]), [0 16; 16 0]);
%! assert (tavrin_distances ([0 0; 3*2^-700 4*2^-700]), [0 5*2^-700; 5*2^-700 0]);
%! assert (tavrin_distances ([1e300 0; -1e300 0])(1, 2), 2e300);
%! assert (tavrin_distances ([1e308 0; -1e308 0])(1, 2), Inf);
%! D = tavrin_distances ([0 0; NaN 1; 1 1]);
%! assert (isnan (D(2, :)) & isnan (D(:, 2)'));
%! assert (tavrin_distances (zeros (3, 0)), zeros (3));
%! assert (size (tavrin_distances (zeros (0, 3), ones (2, 3))), [0 2]);
%!test
%! % DS and DM built by it give pairloom and pairloom_sparse the payoff of
%! % the coordinates' own rule, bit for bit: here against the distances
%! % written out coordinate by coordinate in the same order.
%! rand ('seed', 3);
%! P = rand (40, 3) * 1e3 + 1e6; Q = rand (30, 3);
%! P(5, :) = P(4, :); P(9, 2) = NaN;
%! M = [randi(40, 1, 200); randi(30, 1, 200)];
%! naive = @(X) sqrt ((X(:, 1) - X(:, 1)').^2 + (X(:, 2) - X(:, 2)').^2 + (X(:, 3) - X(:, 3)').^2);
%! DS = tavrin_distances (P); DM = tavrin_distances (Q);
%! assert (isequal (num2hex (DS(:)), num2hex (naive (P)(:))));
%! S = pairloom (M, DS, DM, 2, zeros (1, 40), zeros (1, 30), 0.01);
%! [r, c, v, l] = pairloom_sparse (M, DS, DM, 2, 0.01, 0, 300);
%! [r2, c2, v2, l2] = sparse_payoff_layout (S .* (DS(M(1, :), M(1, :)) <= 300 | isnan (DS(M(1, :), M(1, :)))), 0);
%! assert (isequal ({r, c, l}, {r2, c2, l2}) && isequal (num2hex (v), num2hex (v2)));
%!error id=tavrin_distances:usage tavrin_distances ()
%!error id=tavrin_distances:usage tavrin_distances (1, 2, 3)
%!error id=tavrin_distances:invalidP tavrin_distances (single (eye (2)))
%!error id=tavrin_distances:invalidP tavrin_distances ([1 2i])
%!error id=tavrin_distances:invalidP tavrin_distances (sparse (eye (2)))
%!error id=tavrin_distances:invalidQ tavrin_distances (eye (2), 'ab')
%!error id=tavrin_distances:invalidQ tavrin_distances (eye (2), ones (2, 3))
%!error <as P \(one point per row: transpose P\?\)\.> tavrin_distances (ones (3, 40), ones (20, 3))
%!error <as P \(one point per row: transpose P and Q\?\)\.> tavrin_distances (ones (3, 40), ones (3, 20))

%!demo
%! % Three points on a line, 5 apart, and their distances to a fourth.
%! P = [0 0; 3 4; 6 8];
%! D = tavrin_distances (P)
%! D = tavrin_distances (P, [3 0])
