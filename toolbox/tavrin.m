function varargout = tavrin(varargin)
% TAVRIN  Infection-immunization dynamics on a dense payoff matrix.
%
%   [ITERS, ERR, POP] = TAVRIN(A, X, TOLL, MAX_ITERS) runs infection-
%   immunization dynamics on the n-by-n payoff matrix A from the starting
%   population X and returns the final population POP, a point of the
%   standard simplex. Its support (the entries > 0) is the selected group of
%   strategies; with the payoff matrix of PAIRLOOM, the selected matches.
%
%   Each step picks one strategy: the one with the highest payoff, whose
%   share is raised, or the one of the support with the lowest payoff,
%   whose share is lowered (possibly to exactly zero), whichever lies
%   further from the mean payoff. The run stops when the equilibrium error
%   falls below TOLL^2 or after MAX_ITERS steps. Results are reproducible
%   bit for bit.
%
%   Arguments
%     A          real full double matrix with at least n*n elements, n the
%                number of columns of X; meant to be symmetric (PAIRLOOM's
%                S is). Entry (i, k) is the payoff of strategy i against k.
%     X          real full double row of n starting shares; n is the number
%                of columns of X and its first n elements are used, so a
%                column gives n = 1. Negative and NaN shares are cleared and
%                the rest normalized to sum 1; at least one must be
%                positive. X itself is not changed. Typical start:
%                ones(1, n) / n.
%     TOLL       real double; the run stops when the error is below TOLL^2.
%                0 (or NaN) runs to MAX_ITERS. Only the first element counts.
%     MAX_ITERS  real double; the cap on the number of steps, truncated
%                toward zero. NaN, Inf or values beyond 32-bit range run no
%                step. Only the first element counts.
%
%   Outputs
%     ITERS      number of steps taken (double).
%     ERR        equilibrium error sum(min(x, s - A*x).^2) of the last pass,
%                s the mean payoff; realmax when no step was allowed. When
%                the cap ends the run, it is the error before the last step.
%     POP        1-by-n final population.
%
%   Errors (identifiers)
%     tavrin:usage           not exactly four arguments
%     tavrin:tooManyOutputs  more than three outputs requested
%     tavrin:invalidA        A is not a real, full double array
%     tavrin:invalidX        X is not a real, full double array, or is 0-by-n
%     tavrin:shortA          A has fewer than n*n elements
%     tavrin:invalidToll     TOLL is empty or not a real double
%     tavrin:invalidMaxIters MAX_ITERS is empty or not a real double
%     tavrin:outOfMemory     the buffers of the run (three rows of n doubles)
%                            do not fit in memory; the message gives the size
%     tavrin:interrupted     (MATLAB) Ctrl-C stopped the run. In Octave
%                            Ctrl-C stops it as it stops a built-in: back
%                            to the prompt. No output is assigned.
%
%   Warnings (identifiers; the call goes on and its results are the same,
%   warning('off', ID) silences one)
%     tavrin:columnPopulation  X is a column: n = 1, a run of one strategy
%     tavrin:longA             A has more than n*n elements; only its first
%                              n*n, in column order, are read
%     tavrin:maxItersOutOfRange  MAX_ITERS is NaN, Inf or beyond 2^31-1:
%                              no step is run
%     tavrin:noPositiveShare   X has no positive share: POP is NaN
%     tavrin:zeroPayoff        A is zero, so the run ended at its first
%                              pass with POP the normalized X
%     tavrin:nonFinitePayoff   the run ended with a NaN error (NaN or Inf
%                              in A): the result is not meaningful
%
%   Example
%     [iters, err, pop] = tavrin([0 1; 1 0], [0.75 0.25], 1e-6, 100)
%     % iters = 1, err = 0, pop = [0.5 0.5]
%
%   See also PAIRLOOM, TAVRIN_SPARSE, SPARSE_PAYOFF_LAYOUT.
  error('tavrin:notBuilt', ...
        'tavrin: the tavrin plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!test
%! % The swap game: one raise step to the middle.
%! [iters, err, pop] = tavrin ([0 1; 1 0], [0.75 0.25], 1e-6, 10);
%! assert (num2hex ([iters err pop]), num2hex ([1 0 0.5 0.5]));
%!test
%! % Ended by the cap: err is the error before the last step.
%! [iters, err] = tavrin ([0 1; 1 0], [0.75 0.25], 1e-6, 1);
%! assert (num2hex ([iters err]), num2hex ([1 0.15625]));
%!test
%! % Two groups of mutual support: the run selects the larger one.
%! A = [0 1 1 0 0; 1 0 1 0 0; 1 1 0 0 0; 0 0 0 0 1; 0 0 0 1 0];
%! [iters, err, pop] = tavrin (A, ones (1, 5) / 5, 1e-9, 1000);
%! assert (find (pop > 0), 1:3);
%! assert (sum (pop), 1, 4 * eps);
%!test
%! % No step: negative shares cleared, the rest normalized; realmax as err.
%! x = [3 -1];
%! [iters, err, pop] = tavrin ([0 1; 1 0], x, 1e-6, 0);
%! assert (num2hex ([iters err pop]), num2hex ([0 realmax 1 0]));
%! assert (x, [3 -1]);
%!error id=tavrin:usage tavrin (1, 1, 1)
%!error id=tavrin:shortA tavrin ([0 1 1], [0.5 0.5], 1e-6, 10)
%!error id=tavrin:invalidX tavrin ([0 1; 1 0], single ([0.5 0.5]), 1e-6, 10)
%!warning id=tavrin:columnPopulation tavrin (4, [0.3; 0.7], 1e-6, 10);
%!warning id=tavrin:maxItersOutOfRange tavrin ([0 1; 1 0], [0.5 0.5], 1e-6, NaN);
%!warning id=tavrin:noPositiveShare tavrin ([0 1; 1 0], [0 0], 1e-6, 10);

%!demo
%! % Five strategies in two groups that support each other: 1-3 and 4-5.
%! % From the uniform start the run selects the larger group.
%! A = [0 1 1 0 0; 1 0 1 0 0; 1 1 0 0 0; 0 0 0 0 1; 0 0 0 1 0]
%! [iters, err, pop] = tavrin (A, ones (1, 5) / 5, 1e-9, 1000)
