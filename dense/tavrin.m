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
%
%   Example
%     [iters, err, pop] = tavrin([0 1; 1 0], [0.75 0.25], 1e-6, 100)
%     % iters = 1, err = 0, pop = [0.5 0.5]
%
%   See also PAIRLOOM, TAVRIN_SPARSE, SPARSE_PAYOFF_LAYOUT.
  error('tavrin:notBuilt', ...
        'tavrin: the tavrin plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end
