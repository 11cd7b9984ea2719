function [A_rows, A_cols, A_vals, A_cols_lookup] = pairloom_sparse(varargin)
% PAIRLOOM_SPARSE  Payoff of candidate matches in the sparse payoff layout.
%
%   [A_rows, A_cols, A_vals, A_cols_lookup] = pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist)
%   [...] = pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, threshold)
%   [...] = pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, threshold, max_dist)
%   [...] = pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, 'Threshold', t, 'MaxDist', d)
%
%   Builds the payoff of N candidate matches that PAIRLOOM builds, straight
%   into the layout that TAVRIN_SPARSE takes, without the N-by-N matrix: the
%   memory it takes is about 16 bytes per stored entry. For any descriptors
%   of the right widths the four outputs are, bit for bit,
%     S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist);
%     [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S, threshold)
%   with, when max_dist is given, the pairs beyond max_dist left out too.
%
%   Arguments:
%     candidate_matches, DS, DM, sigma, min_dist
%                  as for PAIRLOOM: 2-by-N 1-based (scene; model) sample
%                  numbers, the nS-by-nS scene and nM-by-nM model
%                  distances, the kernel coefficient, the smallest distance
%                  a pair may have and still earn a payoff.
%     threshold    real, non-negative double scalar (default 0, also for
%                  []): a payoff is stored when its magnitude exceeds
%                  threshold, or when it is NaN. 0 stores every nonzero
%                  payoff.
%     max_dist     real double scalar (default Inf, also for []): a pair of
%                  matches whose scene or model distance exceeds max_dist
%                  earns 0, as a pair below min_dist does. The comparison
%                  is ordered, as min_dist's: a NaN distance is not cut,
%                  and a NaN max_dist cuts nothing.
%   threshold and max_dist may also follow as name-value pairs, 'Threshold'
%   and 'MaxDist' (names in any case), after the positional arguments or
%   in place of them; a pair overrides a positional value and an earlier
%   pair. The results are those of the positional form.
%
%   Outputs (as SPARSE_PAYOFF_LAYOUT gives them; nnz the stored entries):
%     A_rows         1-by-nnz int32: 0-based row of each stored entry.
%     A_cols         1-by-nnz int32: 0-based column of each stored entry.
%     A_vals         1-by-nnz double: its payoff.
%     A_cols_lookup  1-by-N int32: the position of each column's first
%                    stored entry; for an empty column the start of the
%                    next non-empty column's entries, or nnz.
%   The entries come column by column, rows ascending within each column.
%
%   Choosing threshold. It drops every payoff of magnitude up to it: the
%   pairs whose distances disagree by more than sqrt(log(1/threshold)/sigma).
%   The payoffs within a consistent group are near 1 (exp(-sigma*noise^2)),
%   those of accidental pairs spread from 0 up, so a threshold between the
%   two drops most entries and nothing a group member needs: with 700 scene
%   samples, 19 wrong candidates each and sigma 50, thresholds 0, 1e-3 and
%   0.9 keep 99.6, 70 and 10 % of the N^2 entries and tavrin_sparse selects
%   the same matches. What it costs: a member's payoff against its group
%   loses at most threshold per member left out, so a threshold that
%   reaches the payoffs within the group (noise too large for sigma) splits
%   the group and the selection shrinks. max_dist cuts pairs of matches far
%   apart on either shape, which a group larger than max_dist needs: it
%   trades recall for entries.
%
%   The work is split over every core of the machine, with the same result
%   bit for bit for any count; setenv('TAVRIN_THREADS', '1') sets the count
%   (read at each call).
%
%   Errors (identifiers pairloom_sparse:...): usage (fewer than five or more
%   than seven arguments, more than four outputs, or a name without its
%   value); unknownOption (a name that is not a string or not an option);
%   matchRows, notSquare,
%   invalidMatches, invalidDS, invalidDM, invalidSigma, invalidMinDist,
%   tooLarge, sceneSample, modelSample, as PAIRLOOM's; invalidThreshold,
%   invalidMaxDist; invalidThreads (TAVRIN_THREADS not a whole number from
%   1 to 1024); tooManyEntries (more than 2^31-1 stored entries: raise
%   threshold or lower max_dist); outOfMemory (the message gives the size).
%   Ctrl-C stops the build (in MATLAB with pairloom_sparse:interrupted); no
%   output is assigned.
%
%   Warning pairloom_sparse:duplicateMatches: two matches name the same
%   scene and model samples (as PAIRLOOM's warning).
%
%   pairloom_sparse prints nothing.
%
%   Example:
%     DS = [0 1 2; 1 0 4; 2 4 0]; DM = [0 1.5 2; 1.5 0 3; 2 3 0];
%     [r, c, v, l] = pairloom_sparse([1 2 3; 1 2 3], DS, DM, 0.5, 0, 0.7)
%     % r = [1 2 0 0], c = [0 0 1 2], v = [exp(-0.125) 1 exp(-0.125) 1],
%     % l = [0 2 3]: exp(-0.5) is below 0.7
%     [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 1, 1e-7, 100);
%
%   See also PAIRLOOM, SPARSE_PAYOFF_LAYOUT, TAVRIN_SPARSE.
  error('pairloom_sparse:notBuilt', ...
        'The pairloom_sparse plug-in is not built: build the toolbox so that pairloom_sparse.mex sits beside this file.');
end

%!shared DS, DM
%! % Scene distances 1 (samples 1-2), 2 (1-3), 4 (2-3); model 1.5, 2, 3.
%! DS = [0 1 2; 1 0 4; 2 4 0];
%! DM = [0 1.5 2; 1.5 0 3; 2 3 0];
%!test
%! % The layout of pairloom's S, bit for bit.
%! evalc ("S = pairloom ([1 2 3; 1 2 3], DS, DM, 0.5, zeros (1, 3), zeros (1, 3), 0);");
%! [r, c, v, l] = sparse_payoff_layout (S);
%! [r2, c2, v2, l2] = pairloom_sparse ([1 2 3; 1 2 3], DS, DM, 0.5, 0);
%! assert (isequal (r2, r) && isequal (c2, c) && isequal (l2, l));
%! assert (num2hex (v2), num2hex (v));
%!test
%! % threshold 0.7 drops exp(-0.5); max_dist 1.75 keeps the pair at distances 1, 1.5.
%! [r, c, v, l] = pairloom_sparse ([1 2 3; 1 2 3], DS, DM, 0.5, 0, 0.7);
%! assert (isequal (r, int32 ([1 2 0 0])) && isequal (l, int32 ([0 2 3])));
%! [r, c, v, l] = pairloom_sparse ([1 2 3; 1 2 3], DS, DM, 0.5, 0, [], 1.75);
%! assert (isequal (r, int32 ([1 0])) && isequal (c, int32 ([0 1])) && isequal (l, int32 ([0 1 2])));
%!test
%! % The same layout on one thread.
%! old = getenv ("TAVRIN_THREADS");
%! setenv ("TAVRIN_THREADS", "1");
%! [r, c, v, l] = pairloom_sparse ([1 2 3; 1 2 3], DS, DM, 0.5, 0);
%! setenv ("TAVRIN_THREADS", old);
%! assert (numel (v) == 6 && isequal (l, int32 ([0 2 4])));
%!test
%! % The options as name-value pairs give the positional form's layout.
%! args = {[1 2 3; 1 2 3], DS, DM, 0.5, 0};
%! [r, c, v, l] = pairloom_sparse (args{:}, 0.7, 1.75);
%! for named = {{"Threshold", 0.7, "MaxDist", 1.75}, {"maxdist", 1.75, "THRESHOLD", 0.7}, ...
%!              {0.1, "Threshold", 0.7, "MaxDist", 1.75}, {[], 3, "MaxDist", 1.75, "Threshold", 0.7}, ...
%!              {"Threshold", 0, "MaxDist", 1.75, "Threshold", 0.7}}
%!   [r2, c2, v2, l2] = pairloom_sparse (args{:}, named{1}{:});
%!   assert (isequal ({r2, c2, l2}, {r, c, l}) && isequal (num2hex (v2), num2hex (v)));
%! end
%!error id=pairloom_sparse:usage pairloom_sparse (1, 2)
%!error <Unknown option 'Treshold'> pairloom_sparse ([1; 1], DS, DM, 0.5, 0, 0.1, 3, 'Treshold', 1)
%!error <name-value pairs> pairloom_sparse ([1; 1], DS, DM, 0.5, 0, 'MaxDist')
%!error id=pairloom_sparse:sceneSample pairloom_sparse ([1 4; 1 1], DS, DM, 0.5, 0)
%!error id=pairloom_sparse:invalidThreshold pairloom_sparse ([1; 1], DS, DM, 0.5, 0, -1)
%!warning id=pairloom_sparse:duplicateMatches pairloom_sparse ([1 2 1; 1 2 1], DS, DM, 0.5, 0);

%!demo
%! % Five scene points in space and the model, a copy of them turned about
%! % the z axis and moved; match 5 pairs scene point 5 with model point 2,
%! % which is wrong.
%! P = [0 0 0; 1 0 0; 0 2 0; 0 0 1; 2 1 1];
%! Q = P * [0 -1 0; 1 0 0; 0 0 1] + [5 5 5];
%! matches = [1 2 3 4 5; 1 2 3 4 2];
%! [r, c, v, l] = pairloom_sparse (matches, tavrin_distances (P), tavrin_distances (Q), 1, 0, 1e-6)
%! % The consistent group, started from match 1.
%! [iters, err, x] = tavrin_sparse (r, c, v, l, 5, 1, 1e-9, 1000);
%! selected = matches(:, x > 0)
