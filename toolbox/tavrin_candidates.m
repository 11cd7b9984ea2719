function [candidate_matches, dist] = tavrin_candidates(Sdescr, Mdescr, k, varargin)
% TAVRIN_CANDIDATES  Candidate matches: nearest scene descriptors of each model descriptor.
%
%   candidate_matches = tavrin_candidates(Sdescr, Mdescr)
%   candidate_matches = tavrin_candidates(Sdescr, Mdescr, k)
%   candidate_matches = tavrin_candidates(Sdescr, Mdescr, k, name, value, ...)
%   [candidate_matches, dist] = tavrin_candidates(...)
%
%   Pairs each model sample with the k scene samples whose descriptors lie
%   nearest to its own (Euclidean distance), the candidate list that
%   pairloom and tavrin_match take. Distances are computed from the
%   coordinate differences (rescaled where their squares would overflow or
%   underflow), so they hold far from the origin and at any magnitude; the
%   search visits every pair, in blocks of model samples, on every core
%   (TAVRIN_THREADS sets the count; the list is the same for any count).
%
%   Arguments:
%     Sdescr   D-by-nS real numeric matrix, one descriptor per scene sample
%              (columns are samples, as for pairloom), without NaN or Inf.
%     Mdescr   D-by-nM, the same for the model samples.
%     k        positive whole number, the neighbours per model sample
%              (default 1). A k above nS gives all nS scene samples.
%
%   Options (name-value pairs, names in any case; or one struct):
%     'Mutual'     logical, default false: keep the pair (s, m) only when m
%                  is also among the k model descriptors nearest to s.
%     'Ratio'      real in (0, 1], default 1 (no test): keep neighbour j of
%                  model sample m only when its distance is below Ratio
%                  times the distance of neighbour k+1, the nearest one not
%                  taken (with k = 1 this is the usual ratio test of the
%                  first and second neighbour). Without a neighbour k+1
%                  (nS <= k) every neighbour is kept.
%     'BlockSize'  positive whole number, default 4194304: the most
%                  neighbour distances held at once; model samples are
%                  taken in blocks of up to BlockSize/(k+1) (1 to 64). The
%                  list does not depend on it. Memory stays bounded for
%                  large clouds: about 64k bytes per model sample (8k more
%                  per scene sample with Mutual), the list included,
%                  besides two copies of the descriptors.
%
%   Outputs:
%     candidate_matches  2-by-K double, 1-based: the scene sample in row 1,
%                        the model sample in row 2 (pairloom's convention).
%                        Columns are ordered by model sample, then by
%                        distance (ties by scene sample). K <= k*nM.
%     dist               1-by-K double, the descriptor distance of each pair.
%
%   Errors (identifiers tavrin_candidates:...): usage (fewer than two
%   arguments, or an option without its value); invalidDescriptors (Sdescr
%   or Mdescr not a real numeric 2-D matrix, or holding NaN or Inf);
%   dimensionMismatch (Sdescr and Mdescr with different row counts; where
%   descriptors given one per row explain it, the message says which to
%   transpose); invalidK; unknownOption; invalidOption (an option value out
%   of range); invalidThreads (TAVRIN_THREADS not a thread count);
%   outOfMemory; interrupted (Ctrl-C).
%
%   Warning (identifier tavrin_candidates:tallDescriptors; the list is
%   computed all the same): Sdescr and Mdescr of one size with more rows
%   than columns. That is legal, descriptors of more dimensions than there
%   are samples, but it is also what descriptors of as many scene as model
%   samples look like when given one per row (n-by-D), which no check can
%   tell apart; transpose them in that case, or silence the warning with
%   warning('off', 'tavrin_candidates:tallDescriptors'). Descriptors one
%   per row of different sample counts end with dimensionMismatch instead.
%
%   Example:
%     Sdescr = [0 1 5 9];                  % four scene samples, 1-D descriptors
%     Mdescr = [8.8 0.2];                  % two model samples
%     tavrin_candidates(Sdescr, Mdescr, 2)
%     % ans = [4 3 1 2; 1 1 2 2]
%
%   See also TAVRIN_MATCH, TAVRIN_GROUPS, PAIRLOOM.

  error('tavrin_candidates:notBuilt', ...
        'tavrin_candidates: the tavrin_candidates plug-in is not built or not on the path (see the README: build with CMake or tavrin_make).');
end

%!test
%! % Nearest first, ties by scene sample; k beyond nS gives every sample.
%! [c, d] = tavrin_candidates([0 1 5 9], [8.8 0.2], 2);
%! assert(c, [4 3 1 2; 1 1 2 2]);
%! assert(d, [0.2 3.8 0.2 0.8], 1e-12);
%! assert(tavrin_candidates([1 1 1], 1, Inf), [1 2 3; 1 1 1]);
%!test
%! % Blocks of any size give the same list as one block.
%! rand('seed', 3);
%! S = rand(4, 50);  M = rand(4, 37);
%! whole = tavrin_candidates(S, M, 3);
%! assert(tavrin_candidates(S, M, 3, 'BlockSize', 1), whole);
%! assert(tavrin_candidates(S, M, 3, 'blocksize', 170), whole);
%! assert(size(whole), [2 3 * 37]);
%!test
%! % Mutual keeps pairs that choose each other; the ratio test drops
%! % ambiguous model samples.
%! S = [0 10 10.5];  M = [0.1 10.2 20];
%! assert(tavrin_candidates(S, M, 1, 'Mutual', true), [1 2; 1 2]);
%! assert(tavrin_candidates(S, M, 1, 'Ratio', 0.6), [1; 1]);
%! assert(tavrin_candidates(S, M, 1, 'Ratio', 0.97), [1 2 3; 1 2 3]);
%! assert(tavrin_candidates(S, M, 1, struct('Ratio', 0.97, 'Mutual', true)), [1 2; 1 2]);
%! % With k = 2: scene 2's two nearest model samples are 2 and 1, so
%! % (2, 3) is not mutual; the other five pairs are.
%! assert(tavrin_candidates(S, M, 2), [1 2 2 3 3 2; 1 1 2 2 3 3]);
%! assert(tavrin_candidates(S, M, 2, 'Mutual', true), [1 2 2 3 3; 1 1 2 2 3]);
%!test
%! % Far from the origin and at extreme scales the distances still hold.
%! [c, d] = tavrin_candidates([0 1 2 3] + 1e9, [2.1 0.9] + 1e9, 1);
%! assert(c, [3 2; 1 2]);
%! assert(num2hex(d), num2hex(hex2num({'3fb9999a00000000'; '3fb9999a00000000'})'));
%! for f = [1e-150 1e150]
%!   assert(tavrin_candidates(f * [0 1 5 9], f * [8.8 0.2], 2), [4 3 1 2; 1 1 2 2]);
%! end
%!test
%! % Descriptors and options of any real numeric class count by value.
%! rand('seed', 5);
%! S = round(100 * rand(6, 40));  M = round(100 * rand(6, 30));
%! [c, d] = tavrin_candidates(S, M, 2, 'Ratio', 0.9, 'Mutual', true);
%! [c2, d2] = tavrin_candidates(int16(S), single(M), int8(2), 'ratio', single(0.9), 'MUTUAL', 1);
%! assert(num2hex(c2), num2hex(c));
%! assert(num2hex(d2), num2hex(d));
%!test
%! assert(size(tavrin_candidates(zeros(3, 0), zeros(3, 4), 2)), [2 0]);
%! assert(size(tavrin_candidates(zeros(3, 5), zeros(3, 0), 2)), [2 0]);
%!error <Sdescr and Mdescr must have the same number of rows> tavrin_candidates(ones(2, 3), ones(3, 3))
%!error <\(one descriptor per column: transpose Sdescr and Mdescr\?\)\.> tavrin_candidates(ones(5, 2), ones(4, 2))
%!error <\(one descriptor per column: transpose Mdescr\?\)\.> tavrin_candidates(ones(2, 5), ones(4, 2))
%!warning <are both 6-by-2: read as 2 samples of 6 dimensions each> tavrin_candidates(ones(6, 2), ones(6, 2));
%!test
%! % Empty clouds of one size give no warning: they have no samples to read.
%! lastwarn('');
%! assert(size(tavrin_candidates(zeros(3, 0), zeros(3, 0), 2)), [2 0]);
%! assert(lastwarn(), '');
%!test
%! % Descriptors of more dimensions than samples are still read one per
%! % column, with the warning only.
%! state = warning('off', 'tavrin_candidates:tallDescriptors');
%! c = tavrin_candidates([0 9; 0 9; 0 9], [9 0; 9 1; 9 0], 1);
%! warning(state);
%! assert(c, [2 1; 1 2]);
%!error <Mdescr must not hold NaN> tavrin_candidates(ones(2, 3), [1 NaN; 1 1])
%!error <k must be a positive whole number> tavrin_candidates(ones(2, 3), ones(2, 3), 1.5)
%!error <Unknown option 'Foo'> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'Foo', 1)
%!error <Ratio must be a real number> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'Ratio', 0)
%!error <Options must come in name-value pairs> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'Ratio')
%!error <real, full numeric matrix> tavrin_candidates(true(2, 3), ones(2, 3))
%!error <Mutual must be true or false> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'Mutual', 2)
%!error <BlockSize must be a positive whole number> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'BlockSize', 0.5)

%!demo
%! % Two noisy copies of the same descriptors, the second shuffled: the
%! % nearest neighbour recovers the shuffle.
%! rand('seed', 1);  randn('seed', 1);
%! Sdescr = rand(8, 200);
%! order = randperm(200);
%! Mdescr = Sdescr(:, order) + 0.01 * randn(8, 200);
%! candidate_matches = tavrin_candidates(Sdescr, Mdescr, 1);
%! printf('%d of 200 model samples found their scene twin\n', ...
%!        nnz(candidate_matches(1, :) == order));
