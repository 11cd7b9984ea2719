function [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(varargin)
% DENSE_PAYOFF_LAYOUT  The sparse payoff layout of a double payoff matrix, full or sparse.
%
%   [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S)
%   [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, threshold)
%
%   The compiled conversion that SPARSE_PAYOFF_LAYOUT runs, with the same
%   outputs bit for bit: the entries of the n-by-n real double S, full or
%   sparse, that are NaN, or nonzero with abs(S(i, j)) > threshold
%   (default 0), column by column in their stored order (rows ascending):
%     A_rows         1-by-nnz int32: 0-based row of each stored entry.
%     A_cols         1-by-nnz int32: 0-based column of each stored entry.
%     A_vals         1-by-nnz double: its value.
%     A_cols_lookup  1-by-n int32: the position of each column's first
%                    stored entry; for an empty column the start of the
%                    next non-empty column's entries, or nnz.
%   It reads S twice (a count of each column's entries, then the entries)
%   and takes no memory beyond the outputs but 8 bytes per column. A full
%   S is split over every core of the machine, with the same result for
%   any count (setenv('TAVRIN_THREADS', '1') sets the count, read at each
%   call); a sparse S is read from its compressed columns in place.
%   Call SPARSE_PAYOFF_LAYOUT, which takes any numeric S.
%
%   S must be a real double n-by-n matrix, full or sparse (a full array of
%   n rows and n^2 elements is read as n-by-n); threshold a real,
%   non-negative, non-NaN double scalar.
%
%   Errors (identifiers dense_payoff_layout:...): usage, invalidS,
%   notSquare, invalidThreshold, tooLarge (2^31 rows or stored entries or
%   more), malformedS (a sparse S whose compressed columns point outside
%   its arrays, which the host's sparse matrices never do), invalidThreads,
%   outOfMemory (the message gives the size). Ctrl-C stops it (in MATLAB
%   with dense_payoff_layout:interrupted).
%
%   Example:
%     [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout([0 1 2; 1 0 3; 2 3 0], 1)
%     % A_rows = [2 2 0 1], A_cols = [0 1 2 2], A_vals = [2 3 2 3],
%     % A_cols_lookup = [0 1 2]
%
%   See also SPARSE_PAYOFF_LAYOUT, TAVRIN_SPARSE.
  error('dense_payoff_layout:notBuilt', ...
        'The dense_payoff_layout plug-in is not built: build the toolbox so that dense_payoff_layout.mex sits beside this file.');
end

%!test
%! % The layout sparse_payoff_layout gives for a sparse S of the same entries.
%! S = [0 1 2; 1 0 3; 2 3 0];
%! [r, c, v, l] = dense_payoff_layout (S, 1);
%! assert ({r, c, v, l}, {int32([2 2 0 1]), int32([0 1 2 2]), [2 3 2 3], int32([0 1 2])});
%!test
%! % A sparse S gives the layout of the full S of its entries, bit for bit.
%! S = sprand (30, 30, 0.3); S(4, 2) = NaN; S(7, 9) = -Inf;
%! [r, c, v, l] = dense_payoff_layout (S, 0.5);
%! [r2, c2, v2, l2] = dense_payoff_layout (full (S), 0.5);
%! assert (isequal ({r, c, l}, {r2, c2, l2}) && isequal (num2hex (v), num2hex (v2)));
%!error id=dense_payoff_layout:usage dense_payoff_layout ()
%!error id=dense_payoff_layout:invalidS dense_payoff_layout (single (eye (2)))
%!error id=dense_payoff_layout:notSquare dense_payoff_layout (ones (2, 3))
%!error id=dense_payoff_layout:invalidThreshold dense_payoff_layout (eye (2), NaN)

%!demo
%! % Two strong pairs and one weak one (0.05), left out by threshold 0.1.
%! S = [0 0.5 0.05; 0.5 0 0.8; 0.05 0.8 0];
%! [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout (S, 0.1)
