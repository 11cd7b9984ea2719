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
%   The work is split over every core of the machine, S the same bit for bit
%   for any count; setenv('TAVRIN_THREADS', '1') sets the count (read at each
%   call). For problems too large for S (8*N^2 bytes; Octave holds it
%   once from pairloom.oct, twice from pairloom.mex while it copies the
%   result), PAIRLOOM_SPARSE builds the sparse layout directly.
%
%   Errors: a call with other than seven arguments or more than one output;
%   candidate_matches without exactly two rows; descriptors of different
%   dimensions, or not one per sample; DS or DM not square; candidate_matches,
%   DS, DM, sigma or min_dist not a real, full double array (sigma and
%   min_dist non-empty); a sample number outside 1..nS or 1..nM;
%   pairloom:invalidThreads when TAVRIN_THREADS is not a whole number from
%   1 to 1024;
%   pairloom:outOfMemory when S (8*N^2 bytes) does not fit in memory, after
%   the report (the message gives the size). Ctrl-C stops the build (in
%   MATLAB with pairloom:interrupted); no output is assigned.
%
%   Warning pairloom:duplicateMatches (warning('off', ID) silences it): two
%   matches name the same scene and model samples. S is built as given;
%   duplicates get the same payoffs, so a group can select both.
%
%   Example:
%     P = [0 0; 1 0; 0 2];                  % three scene points
%     DS = sqrt((P(:,1) - P(:,1)').^2 + (P(:,2) - P(:,2)').^2);
%     matches = [1 2 3; 1 2 3];             % each point with its twin
%     S = pairloom(matches, DS, DS, 0.5, zeros(1,3), zeros(1,3), 0);
%     [iters, err, pop] = tavrin(S, ones(1,3)/3, 1e-7, 1000);
%
%   See also tavrin, tavrin_sparse, sparse_payoff_layout, pairloom_sparse.
  error('pairloom:notBuilt', ...
        'The pairloom plug-in is not built: build the toolbox so that pairloom.mex sits beside this file.');
end

%!shared args
%! % Scene distances 1 (samples 1-2), 2 (1-3), 4 (2-3); model 1.5, 2, 3.
%! args = {[0 1 2; 1 0 4; 2 4 0], [0 1.5 2; 1.5 0 3; 2 3 0], 0.5, zeros(2, 3), zeros(2, 3)};
%!test
%! % Each match with its twin: S bit for bit (exp(-0.125), exp(-0.5)).
%! evalc ("S = pairloom ([1 2 3; 1 2 3], args{:}, 0);");
%! e = hex2num ({"3fec3d6a24ed8222"; "3fe368b2fc6f960a"});
%! assert (num2hex (S), num2hex ([0 e(1) 1; e(1) 0 e(2); 1 e(2) 0]));
%!test
%! % min_dist 1.5 leaves out the pair of matches whose scene distance is 1.
%! evalc ("S = pairloom ([1 2 3; 1 2 3], args{:}, 1.5);");
%! assert (S(1, 2) == 0 && S(2, 1) == 0 && S(1, 3) == 1 && S(3, 1) == 1);
%!test
%! % Matches sharing a sample conflict; 2.9 names sample 2.
%! evalc ("S = pairloom ([1 2.9 2; 1 2 3], args{:}, 0);");
%! assert (S(2, 3) == 0 && S(1, 2) > 0);
%!test
%! % The six-line report.
%! text = evalc ("pairloom ([1 2 3; 1 2 3], args{:}, 0);");
%! lines = strsplit (strtrim (text), "\n");
%! assert (numel (lines), 6);
%! assert (lines{1}, "3 candidate matches in total.");
%! assert (lines{5}, "Variance: 2.50e-01");
%!error id=pairloom:usage pairloom (1, 2)
%!error id=pairloom:sceneSample evalc ("pairloom ([1 4; 1 1], args{:}, 0);")
%!error id=pairloom:invalidDS evalc ("pairloom ([1; 1], single (args{1}), args{2:end}, 0);")
%!warning id=pairloom:duplicateMatches evalc ("pairloom ([1 2 1; 1 2 1], args{:}, 0);");

%!demo
%! % Four scene points and the model, a turned and moved copy of them;
%! % match 4 pairs scene point 4 with model point 1, which is wrong.
%! P = [0 0; 1 0; 0 2; 3 1];
%! Q = P * [0 -1; 1 0] + [5 5];
%! DS = sqrt ((P(:,1) - P(:,1)').^2 + (P(:,2) - P(:,2)').^2);
%! DM = sqrt ((Q(:,1) - Q(:,1)').^2 + (Q(:,2) - Q(:,2)').^2);
%! matches = [1 2 3 4; 1 2 3 1];
%! S = pairloom (matches, DS, DM, 1, zeros (1, 4), zeros (1, 4), 0)
%! % The consistent group: the three right matches.
%! [iters, err, pop] = tavrin (S, ones (1, 4) / 4, 1e-9, 1000);
%! selected = matches(:, pop > 0)
