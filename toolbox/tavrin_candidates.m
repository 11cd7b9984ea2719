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
%   pairloom and tavrin_match take.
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
%     'BlockSize'  positive whole number, default 4194304: the largest
%                  number of distances held at once; the distance matrix
%                  is computed in blocks of model samples of about this
%                  many entries, so memory stays bounded for large clouds.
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
%   dimensionMismatch (Sdescr and Mdescr with different row counts);
%   invalidK; unknownOption; invalidOption (an option value out of range).
%
%   Example:
%     Sdescr = [0 1 5 9];                  % four scene samples, 1-D descriptors
%     Mdescr = [8.8 0.2];                  % two model samples
%     tavrin_candidates(Sdescr, Mdescr, 2)
%     % ans = [4 3 1 2; 1 1 2 2]
%
%   See also TAVRIN_MATCH, TAVRIN_GROUPS, PAIRLOOM.

  if nargin < 2
    error('tavrin_candidates:usage', ...
          'Usage: candidate_matches = tavrin_candidates(Sdescr, Mdescr, k, name, value, ...).');
  end
  check_descriptors(Sdescr, 'Sdescr');
  check_descriptors(Mdescr, 'Mdescr');
  if size(Sdescr, 1) ~= size(Mdescr, 1)
    error('tavrin_candidates:dimensionMismatch', ...
          'Sdescr and Mdescr must have the same number of rows (descriptor dimensions).');
  end
  if nargin < 3 || isempty(k)
    k = 1;
  end
  if ~isnumeric(k) || ~isreal(k) || ~isscalar(k) || isnan(k) || k < 1 || (k ~= floor(k) && ~isinf(k))
    error('tavrin_candidates:invalidK', 'k must be a positive whole number.');
  end
  opts = parse_options(varargin);

  Sdescr = double(Sdescr);
  Mdescr = double(Mdescr);
  nS = size(Sdescr, 2);
  nM = size(Mdescr, 2);
  k = min(double(k), nS);
  if nS == 0 || nM == 0
    candidate_matches = zeros(2, 0);
    dist = zeros(1, 0);
    return;
  end

  % Model x scene: row m holds the scene neighbours of model sample m.
  [near, near_dist, next_dist] = nearest(Mdescr, Sdescr, k, opts.BlockSize);
  keep = true(nM, k);
  if opts.Ratio < 1 && k < nS
    keep = keep & bsxfun(@lt, near_dist, opts.Ratio * next_dist);
  end
  if opts.Mutual
    % The k model samples nearest to each scene sample; (s, m) is mutual
    % when m is among those of s.
    back = nearest(Sdescr, Mdescr, min(k, nM), opts.BlockSize);
    model_index = repmat((1:nM)', 1, k);
    mutual = false(nM, k);
    for j = 1:size(back, 2)
      choice = back(:, j);             % the j-th model neighbour of each scene sample
      mutual = mutual | reshape(choice(near), nM, k) == model_index;
    end
    keep = keep & mutual;
  end

  % Column order: model sample first, then rank.
  near = near';  near_dist = near_dist';  keep = keep';
  model_index = repmat(1:nM, k, 1);
  candidate_matches = [reshape(near(keep), 1, []); reshape(model_index(keep), 1, [])];
  dist = reshape(near_dist(keep), 1, []);
end

function [index, d, next_d] = nearest(queries, base, k, block_size)
  % The k columns of BASE nearest to each column of QUERIES: INDEX and D
  % are nQ-by-k (ascending distance, ties by index), NEXT_D the distance of
  % neighbour k+1 (Inf when BASE has no more columns).
  nQ = size(queries, 2);
  nB = size(base, 2);
  index = zeros(nQ, k);
  d = zeros(nQ, k);
  next_d = inf(nQ, 1);
  base_sq = sum(base .^ 2, 1);
  rows = max(1, floor(block_size / max(nB, 1)));
  for first = 1:rows:nQ
    block = first:min(first + rows - 1, nQ);
    q = queries(:, block);
    D2 = bsxfun(@plus, sum(q .^ 2, 1)', base_sq) - 2 * (q' * base);
    [D2, order] = sort(max(D2, 0), 2);
    index(block, :) = order(:, 1:k);
    d(block, :) = sqrt(D2(:, 1:k));
    if k < nB
      next_d(block) = sqrt(D2(:, k + 1));
    end
  end
end

function check_descriptors(X, name)
  if ~isnumeric(X) || ~isreal(X) || ndims(X) ~= 2 || issparse(X)
    error('tavrin_candidates:invalidDescriptors', ...
          '%s must be a real, full numeric matrix with one descriptor per column.', name);
  end
  if ~all(isfinite(X(:)))
    error('tavrin_candidates:invalidDescriptors', '%s must not hold NaN or Inf.', name);
  end
end

function opts = parse_options(args)
  opts = struct('Mutual', false, 'Ratio', 1, 'BlockSize', 4194304);
  opts = name_value_options(opts, args, 'tavrin_candidates');
  v = opts.Mutual;
  if ~((islogical(v) || isnumeric(v)) && isscalar(v) && (v == 0 || v == 1))
    error('tavrin_candidates:invalidOption', 'Mutual must be true or false.');
  end
  opts.Mutual = logical(v);
  v = opts.Ratio;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v > 0 && v <= 1)
    error('tavrin_candidates:invalidOption', 'Ratio must be a real number in (0, 1].');
  end
  opts.Ratio = double(v);
  v = opts.BlockSize;
  if ~(isnumeric(v) && isreal(v) && isscalar(v) && v >= 1 && v == floor(v) && isfinite(v))
    error('tavrin_candidates:invalidOption', 'BlockSize must be a positive whole number.');
  end
  opts.BlockSize = double(v);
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
%! assert(size(tavrin_candidates(zeros(3, 0), zeros(3, 4), 2)), [2 0]);
%! assert(size(tavrin_candidates(zeros(3, 5), zeros(3, 0), 2)), [2 0]);
%!error <Sdescr and Mdescr must have the same number of rows> tavrin_candidates(ones(2, 3), ones(3, 3))
%!error <Mdescr must not hold NaN> tavrin_candidates(ones(2, 3), [1 NaN; 1 1])
%!error <k must be a positive whole number> tavrin_candidates(ones(2, 3), ones(2, 3), 1.5)
%!error <Unknown option 'Foo'> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'Foo', 1)
%!error <Ratio must be a real number> tavrin_candidates(ones(2, 3), ones(2, 3), 1, 'Ratio', 0)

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
