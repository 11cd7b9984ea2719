function varargout = tavrin_sparse(varargin)
% TAVRIN_SPARSE  Infection-immunization dynamics on a sparse payoff layout.
%
%   [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, ...
%                                           A_cols_lookup, size, init_idx, ...
%                                           toll, max_iters)
%
%   Runs infection-immunization dynamics on the n-by-n payoff matrix A
%   given in the sparse payoff layout, starting from the vertex of the
%   simplex that puts all its weight on strategy init_idx. Each step raises
%   the share of the best-paid strategy or lowers that of the worst-paid
%   strategy of the support, whichever payoff lies further from the mean.
%   The payoffs start as column init_idx of A and are then updated with one
%   column per step; the full product A*x is never formed. The run stops
%   when the equilibrium error falls below toll^2 or after max_iters steps.
%
%   The step rule takes each strategy's payoff against itself as 0, as for
%   the zero-diagonal payoff matrices that pairloom builds: stored diagonal
%   entries enter the payoffs but not the step size. A is meant to be
%   symmetric (store (j, i, v) with every (i, j, v)).
%
%   Arguments:
%     A_rows         int32 row or column vector of nnz elements: the 0-based
%                    row of each stored entry, in 0..size-1. nnz is its
%                    larger dimension (0 when it is empty).
%     A_cols         int32 array of at least nnz elements: the 0-based
%                    column of each stored entry, in 0..size-1.
%     A_vals         real double array of at least nnz elements: the value
%                    of each stored entry.
%     A_cols_lookup  int32 array of at least size elements: for each column
%                    j (0-based), the position (0-based) of the first stored
%                    entry of column j.
%     size           double scalar: n, the number of strategies; truncated
%                    toward zero, at least 1.
%     init_idx       double scalar: the start strategy, 1-based; truncated
%                    toward zero, in 1..size.
%     toll           double scalar: the tolerance; the run stops once the
%                    error is below toll*toll. 0 or NaN never stops early.
%     max_iters      double scalar: the cap on the number of steps;
%                    truncated toward zero. NaN, Inf, or a value <= 0 takes
%                    no step.
%   Only the first element of each scalar argument is read.
%
%   Outputs (all four are computed whatever the number requested):
%     iters   the number of steps taken.
%     err     the equilibrium error sum(min(x, s - y).^2) of the last pass,
%             where y are the payoffs and s = y*x' the mean payoff; when the
%             cap ends the run, it is the error from before the last step.
%             1.7976931348623157e308 (realmax) when max_iters allows no
%             step.
%     x       1-by-size double: the final population, a point of the
%             simplex; its support is the selected group of strategies.
%     energy  the mean payoff s of the last pass (0 when no pass runs).
%
%   On a large problem (size from about 65536 on) each step's passes over
%   the size strategies are split over every core of the machine, with the
%   same result bit for bit for any count; setenv('TAVRIN_THREADS', '1')
%   sets the count (read at each call).
%
%   The sparse payoff layout:
%     Entry q (0-based, q < nnz) is A(A_rows(q+1)+1, A_cols(q+1)+1) =
%     A_vals(q+1); entries not stored are 0. The entries of one column form
%     one contiguous run starting at position A_cols_lookup(j+1); runs may
%     come in any order, and rows in any order within a run. A run goes on
%     while the position is below nnz and A_cols there still names its
%     column. A column without entries needs a lookup value p >= 0 with
%     p >= nnz or A_cols(p+1) ~= j; the start of the next column's run (or
%     nnz) is such a value. No (row, column) pair should be stored twice.
%     sparse_payoff_layout builds this layout from a matrix.
%
%   Errors (identifiers tavrin_sparse:...), in the order checked:
%     usage            not exactly 8 arguments
%     tooManyOutputs   more than 4 outputs requested
%     invalidRows, invalidCols, invalidVals, invalidLookup
%                      an index array that is not real int32, or A_vals not
%                      a real, full double array
%     invalidSize, invalidInitIdx, invalidToll, invalidMaxIters
%                      a scalar argument that is not a non-empty real
%                      double; size below 1; init_idx outside 1..size
%     shortRows, shortCols, shortVals, shortLookup
%                      an array holding fewer than nnz (A_cols_lookup:
%                      fewer than size) elements
%     rowOutOfRange, colOutOfRange
%                      a stored row or column index outside 0..size-1
%     negativeLookup   a negative value in A_cols_lookup
%     ungroupedEntries a stored entry outside its column's run
%     invalidThreads   TAVRIN_THREADS is not a whole number from 1 to 1024
%     outOfMemory      x and the payoff vector (two rows of size doubles),
%                      with the scratch space of a split run (four more),
%                      do not fit in memory; the message gives the size
%     interrupted      (MATLAB) Ctrl-C stopped the run. In Octave Ctrl-C
%                      stops it as it stops a built-in: back to the
%                      prompt. No output is assigned.
%
%   Warnings (identifiers tavrin_sparse:...; the call goes on and its
%   results are the same, warning('off', ID) silences one):
%     maxItersOutOfRange  max_iters is NaN, Inf or beyond 2^31-1: no step
%     zeroPayoff       A_vals holds no nonzero value, so the run ended at
%                      its first pass at the start strategy
%     nonFinitePayoff  the run ended with a NaN error (NaN or Inf in
%                      A_vals): the result is not meaningful
%
%   Example:
%     S = [0 1 2; 1 0 3; 2 3 0];
%     [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S);
%     [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, ...
%                                   A_cols_lookup, 3, 1, 1e-6, 100)
%     % iters = 3, x = [0 0.5 0.5], energy = 1.5000000000000004
%
%   See also SPARSE_PAYOFF_LAYOUT, TAVRIN, PAIRLOOM.

  error('tavrin_sparse:notBuilt', ...
        'The tavrin_sparse plug-in is not built: build the toolbox and put its mex folder on the path.');
end

%!shared r, c, v, l
%! [r, c, v, l] = sparse_payoff_layout ([0 1 2; 1 0 3; 2 3 0]);
%!test
%! % From the first strategy: three steps to the pair 2-3, bit for bit.
%! [iters, err, x, energy] = tavrin_sparse (r, c, v, l, 3, 1, 1e-6, 100);
%! assert (num2hex ([iters x]), num2hex ([3 0 0.5 0.5]));
%! assert (num2hex ([err energy]), ["3970000000000000"; "3ff8000000000002"]);
%!test
%! % From the second: one step.
%! [iters, err, x, energy] = tavrin_sparse (r, c, v, l, 3, 2, 1e-6, 100);
%! assert (num2hex ([iters err x energy]), num2hex ([1 0 0 0.5 0.5 1.5]));
%!test
%! % No step allowed: the start vertex, realmax and energy 0.
%! [iters, err, x, energy] = tavrin_sparse (r, c, v, l, 3, 3, 1e-6, 0);
%! assert (num2hex ([iters err x energy]), num2hex ([0 realmax 0 0 1 0]));
%!error id=tavrin_sparse:usage tavrin_sparse (r, c, v, l, 3, 1, 1e-6)
%!error id=tavrin_sparse:rowOutOfRange tavrin_sparse (r + 1, c, v, l, 3, 1, 1e-6, 100)
%!error id=tavrin_sparse:invalidInitIdx tavrin_sparse (r, c, v, l, 3, 4, 1e-6, 100)
%!error id=tavrin_sparse:invalidRows tavrin_sparse (double (r), c, v, l, 3, 1, 1e-6, 100)
%!warning id=tavrin_sparse:maxItersOutOfRange tavrin_sparse (r, c, v, l, 3, 1, 1e-6, Inf);
%!test
%! % Split over threads: the one-thread doubles. A ring of 70000
%! % strategies, each with its neighbours at distances 1 and 7.
%! n = 70000; j = repmat (0:n-1, 4, 1); i = mod (j + [-7; -1; 1; 7], n);
%! w = 1 + mod (min (i, j) * 7919 + max (i, j) * 104729, 1000) / 1000;
%! [r2, c2, v2, l2] = sparse_payoff_layout (sparse (i(:) + 1, j(:) + 1, w(:), n, n));
%! old = getenv ("TAVRIN_THREADS");
%! out = cell (3, 4);
%! for k = 1:3
%!   setenv ("TAVRIN_THREADS", {"1", "2", "5"}{k});
%!   [out{k, :}] = tavrin_sparse (r2, c2, v2, l2, n, 3, 0, 50);
%! end
%! setenv ("TAVRIN_THREADS", old);
%! assert (out{1, 1} == 50);
%! assert (isequal (num2hex ([out{2, :}]), num2hex ([out{1, :}]), num2hex ([out{3, :}])));
%!error id=tavrin_sparse:invalidThreads
%! old = getenv ("TAVRIN_THREADS");
%! setenv ("TAVRIN_THREADS", "two");
%! unwind_protect
%!   tavrin_sparse (r, c, v, l, 3, 1, 1e-6, 100);
%! unwind_protect_cleanup
%!   setenv ("TAVRIN_THREADS", old);
%! end_unwind_protect
%!warning id=tavrin_sparse:zeroPayoff tavrin_sparse (zeros (1, 0, "int32"), int32 ([]), [], int32 ([0 0]), 2, 1, 1e-6, 10);

%!demo
%! % The payoff of three strategies in the sparse layout, then a run from
%! % strategy 1: it ends on the pair 2-3, whose payoff (3) is the highest.
%! S = [0 1 2; 1 0 3; 2 3 0];
%! [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout (S)
%! [iters, err, x, energy] = tavrin_sparse (A_rows, A_cols, A_vals, A_cols_lookup, 3, 1, 1e-6, 100)
