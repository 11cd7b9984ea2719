function [groups, info] = tavrin_groups(varargin)
% TAVRIN_GROUPS  Mutually consistent groups of candidate matches, one after another.
%
%   groups = tavrin_groups(S)
%   groups = tavrin_groups(S, name, value, ...)
%   groups = tavrin_groups(make_S, name, value, ...)
%   groups = tavrin_groups(A_rows, A_cols, A_vals, A_cols_lookup, name, value, ...)
%   [groups, info] = tavrin_groups(...)
%
%   Extracts groups of mutually consistent strategies (candidate matches)
%   from a payoff matrix, the strongest first: it runs the dynamics, takes
%   the support of the final population (entries > 0) as a group, removes
%   the group's matches (and, with 'Candidates', every match that conflicts
%   with them) and runs again on what is left.
%
%   Dense payoff S (N-by-N, as pairloom builds it): each run is tavrin
%   from the barycenter of the remaining matches. A sparse host matrix S,
%   or the four arrays of the sparse payoff layout (see
%   sparse_payoff_layout), take the sparse path: each group is the best,
%   by payoff x'*S*x, of 'Starts' runs of tavrin_sparse from the remaining
%   matches with the highest total payoff, each start outside the groups
%   that the earlier starts of the same round found.
%
%   Arguments:
%     S              N-by-N real double matrix, full or sparse, meant to be
%                    symmetric with a zero diagonal (pairloom's output).
%     make_S         a function handle that returns S, e.g.
%                    @() pairloom(...): called once, inside tavrin_groups
%                    (info.time_payoff).
%     A_rows, A_cols, A_vals, A_cols_lookup
%                    the sparse payoff layout of an N-by-N payoff (int32,
%                    int32, double, int32; tavrin_sparse's arguments),
%                    N = numel(A_cols_lookup).
%
%   Options (name-value pairs, names in any case; or one struct):
%     'Candidates'  2-by-N candidate matches (row 1 scene sample, row 2
%                   model sample, as for pairloom), default none. When
%                   given, removing a group also removes every remaining
%                   match that shares a scene or a model sample with one
%                   of its matches: such a match can never join the later
%                   groups consistently. Without it only the group's own
%                   matches are removed.
%     'MaxGroups'   positive whole number or Inf, default 5.
%     'MinSize'     positive whole number, default 3: extraction stops at
%                   the first group with fewer matches (not reported).
%     'Starts'      positive whole number, default 5: runs per group on the
%                   sparse path (ignored on the dense path).
%     'Toll'        tolerance of each run relative to the payoff's scale,
%                   default 1e-7: each run's tolerance is Toll times the
%                   largest finite |S(i, j)| (1 when S is 0), so that c*S
%                   gives the groups of S for any c > 0 (see tavrin).
%     'MaxIters'    step cap of each run, a whole number up to 2^31-1,
%                   default max(10000, 20*N).
%     'Verbose'     logical, default false: print one line per group.
%
%   Output:
%     groups   K-by-1 struct array (K <= MaxGroups, 0-by-1 when no group
%              qualifies), in the order found, with fields
%                matches  1-by-g indices of the group's matches into 1..N,
%                         ascending;
%                pop      1-by-g their shares in the final population;
%                payoff   x'*S*x of that population (the mean payoff);
%                iters    steps of the run that found it;
%                err      its final equilibrium error;
%                start    the start match of that run (sparse path), or
%                         NaN (dense path: the barycenter).
%              A group needs a positive payoff, hence at least two matches.
%     info     struct: stop ('MaxGroups', 'MinSize' when a group was too
%              small or had no positive payoff, or 'empty' when no match
%              was left); remaining (1-by-r matches never assigned nor
%              removed); time_solver (seconds inside tavrin or
%              tavrin_sparse); time_payoff (seconds inside make_S, else
%              0); time_total.
%
%   Cost: the dense path runs on S itself for the first group and on one
%   working copy of S, with the removed rows and columns cleared, for the
%   later ones. The sparse path copies A_vals once and clears the removed
%   matches' entries and their mirrors in place when the layout is
%   symmetric (each (i, j, v) stored with (j, i, ...)), else filters them
%   out of a copy of the layout.
%
%   Errors (identifiers tavrin_groups:...): usage; invalidS (S not a real,
%   square double matrix); invalidLayout (layout arrays of the wrong class
%   or length, or indices outside 0..N-1); invalidCandidates (not 2-by-N
%   positive whole numbers); unknownOption; invalidOption; nonFinite (a
%   group whose payoff is NaN or Inf: S holds NaN or Inf among its
%   matches). A fault that tavrin, tavrin_sparse or sparse_payoff_layout
%   finds ends under tavrin_groups: with their mnemonic and message, e.g.
%   tavrin_groups:ungroupedEntries (a layout entry outside its column's
%   run) or tavrin_groups:outOfMemory; errors raised inside make_S are
%   its own.
%
%   Example:
%     % Three matches that agree with each other and one that agrees with
%     % none; the first and the last share a scene sample.
%     S = [0 1 1 0; 1 0 1 0; 1 1 0 0; 0 0 0 0];
%     groups = tavrin_groups(S, 'Candidates', [1 2 3 1; 1 2 3 4]);
%     groups(1).matches      % [1 2 3]
%
%   See also TAVRIN_MATCH, TAVRIN, TAVRIN_SPARSE, PAIRLOOM, SPARSE_PAYOFF_LAYOUT.

  error('tavrin_groups:notBuilt', ...
        'tavrin_groups: the tavrin_groups plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!shared S, C
%! % Two groups of three matches that agree within each group, and a match
%! % that conflicts with the first group (it shares scene sample 1).
%! B = ones(3) - eye(3);
%! S = blkdiag(B, 0.5 * B, 0);
%! S(7, 4:6) = 0.5;  S(4:6, 7) = 0.5;
%! C = [1 2 3 4 5 6 1; 1 2 3 4 5 6 7];
%!test
%! % Strongest group first; the conflicting match goes with the first group.
%! [g, info] = tavrin_groups(S, 'Candidates', C);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%! assert([g.payoff], [2/3 1/3], 1e-12);
%! assert(info.stop, 'empty');
%! assert(info.remaining, zeros(1, 0));
%! % Without the candidates, match 7 joins the second group.
%! g = tavrin_groups(S);
%! assert({g.matches}, {[1 2 3], [4 5 6 7]});
%!test
%! % A handle that builds S gives the same groups, S cleared in place.
%! g = tavrin_groups(@() S, 'Candidates', C);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%!test
%! % The sparse layout and a sparse S give the same groups.
%! [r, c, v, l] = sparse_payoff_layout(S);
%! g = tavrin_groups(r, c, v, l, 'Candidates', C);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%! g = tavrin_groups(sparse(S), 'candidates', C, 'Starts', 1);
%! assert({g.matches}, {[1 2 3], [4 5 6]});
%!test
%! % Removal in place (rows ascending in each run) and by filtering (the
%! % same layout with each run reversed) give the same groups.
%! rand('seed', 8);
%! A = rand(40);  A = A + A';  A(A < 1.3) = 0;  A(1:41:end) = 0;
%! [r, c, v, l] = sparse_payoff_layout(A);
%! g = tavrin_groups(r, c, v, l, 'MaxGroups', 4);
%! order = zeros(size(r));
%! counts = accumarray(double(c') + 1, 1, [40 1])';
%! for j = find(counts)
%!   order(l(j) + (1:counts(j))) = l(j) + (counts(j):-1:1);
%! end
%! h = tavrin_groups(r(order), c(order), v(order), l, 'MaxGroups', 4);
%! assert(numel(g), 4);
%! assert({g.matches}, {h.matches});
%! assert([g.payoff], [h.payoff], 1e-12);
%!test
%! % The first dense group is tavrin's support from the barycenter, with
%! % the tolerance relative to the payoff's largest entry.
%! rand('seed', 5);
%! A = rand(30);  A = A + A';  A(1:31:end) = 0;  A(A < 1.2) = 0;
%! [~, ~, pop] = tavrin(A, ones(1, 30) / 30, 1e-7 * max(abs(A(:))), 10000);
%! g = tavrin_groups(A, 'MaxGroups', 1, 'MinSize', 1);
%! assert(g.matches, find(pop > 0));
%! assert(g.pop, pop(pop > 0));
%!test
%! % Stops: MaxGroups, MinSize, nothing left, all matches conflicting.
%! [g, info] = tavrin_groups(S, 'MaxGroups', 1);
%! assert(numel(g), 1);  assert(info.stop, 'MaxGroups');
%! [g, info] = tavrin_groups(S, 'MinSize', 4);
%! assert(numel(g), 0);  assert(info.stop, 'MinSize');
%! [g, info] = tavrin_groups(zeros(0, 0));
%! assert(size(g), [0 1]);  assert(info.stop, 'empty');
%! [g, info] = tavrin_groups(zeros(4), 'Candidates', [1 1 1 1; 1 2 3 4]);
%! assert(numel(g), 0);  assert(info.stop, 'MinSize');
%!error <S must be a real, square double matrix> tavrin_groups(ones(2, 3))
%!error <Candidates must be a 2-by-N matrix> tavrin_groups(eye(3), 'Candidates', [1 2; 1 2])
%!error <Unknown option 'Group'> tavrin_groups(eye(3), 'Group', 2)
%!error <MaxGroups must be a positive whole number or Inf> tavrin_groups(eye(3), 'MaxGroups', 0)
%!error <payoff of a group is NaN> tavrin_groups([0 NaN; NaN 0])
%!error <MaxIters must be a positive whole number up to 2147483647> tavrin_groups(eye(3), 'MaxIters', 1e10)
%!test
%! % Any positive multiple of S gives the same groups.
%! for c = [1e-6 1 1e6]
%!   g = tavrin_groups(c * S, 'Candidates', C);
%!   assert({g.matches}, {[1 2 3], [4 5 6]});
%! end
%! % One struct of options stands for the pairs.
%! g = tavrin_groups(S, struct('candidates', C, 'MaxGroups', 1));
%! assert({g.matches}, {[1 2 3]});
%!error <indices must lie in 0..N-1> tavrin_groups(int32([0 5]), int32([1 0]), [1 1], int32([0 1]))
%!error id=tavrin_groups:ungroupedEntries tavrin_groups(int32([0 0]), int32([0 0]), [1 1], int32(1))

%!demo
%! % Two objects' worth of consistent matches among outliers: two groups.
%! rand('seed', 2);
%! N = 60;  S = 0.05 * rand(N);  S = (S + S') / 2;
%! S(1:10, 1:10) = 1;  S(21:28, 21:28) = 0.8;  S(1:N + 1:end) = 0;
%! [groups, info] = tavrin_groups(S, 'Verbose', true);
%! disp({groups.matches}');
