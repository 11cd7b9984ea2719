function S = pairloom(varargin)
% PAIRLOOM  Payoff matrix of candidate matches.
%
%   S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist)
%
%   Builds the N-by-N payoff matrix of N candidate matches between the
%   samples of a scene and those of a model: two matches agree when the
%   distance between their scene samples equals the distance between their
%   model samples.
%
%   Arguments:
%     candidate_matches  2-by-N double. Column k is match k: its scene sample
%                        number in row 1, its model sample number in row 2,
%                        both 1-based. A fractional number names the sample
%                        of its integer part (2.3 and 2.9 both name sample 2).
%     DS                 nS-by-nS double, DS(r,c) the distance between scene
%                        samples r and c.
%     DM                 nM-by-nM double, the same for the model samples.
%     sigma              double, the coefficient of the squared distance
%                        difference in the exponent (used as given, neither
%                        squared nor halved). Only its first element is used.
%     Sdescr             D-by-nS, one descriptor per scene sample (any class;
%                        only its size is checked).
%     Mdescr             D-by-nM, one descriptor per model sample.
%     min_dist           double: a pair of matches whose scene distance or
%                        model distance is below min_dist earns 0. Only its
%                        first element is used; NaN filters nothing.
%
%   Output:
%     S                  N-by-N double, symmetric, zero diagonal. For matches
%                        p < q that share neither their scene nor their model
%                        sample and whose distances dS = DS(s_q, s_p) and
%                        dM = DM(m_q, m_p) are not below min_dist,
%                          S(p,q) = S(q,p) = exp(-sigma * (dS - dM)^2);
%                        every other entry is 0. NaN distances give NaN.
%
%   pairloom prints the number of matches, of scene and model samples, the
%   descriptor dimension, sigma^2 (as "Variance") and min_dist.
%
%   Errors: a call with other than seven arguments or more than one output;
%   candidate_matches without exactly two rows; descriptors of different
%   dimensions, or not one per sample; DS or DM not square; candidate_matches,
%   DS, DM, sigma or min_dist not a real, full double array (sigma and
%   min_dist non-empty); a sample number outside 1..nS or 1..nM.
%
%   Example:
%     P = [0 0; 1 0; 0 2];                  % three scene points
%     DS = sqrt((P(:,1) - P(:,1)').^2 + (P(:,2) - P(:,2)').^2);
%     matches = [1 2 3; 1 2 3];             % each point with its twin
%     S = pairloom(matches, DS, DS, 0.5, zeros(1,3), zeros(1,3), 0);
%     [iters, err, pop] = tavrin(S, ones(1,3)/3, 1e-7, 1000);
%
%   See also tavrin, tavrin_sparse, sparse_payoff_layout.
  error('pairloom:notBuilt', ...
        'The pairloom plug-in is not built: build the toolbox so that pairloom.mex sits beside this file.');
end
