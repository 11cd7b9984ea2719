function [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S, threshold)
% SPARSE_PAYOFF_LAYOUT  Converts a payoff matrix into the sparse payoff layout.
%
%   [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S)
%   [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S, threshold)
%
%   Converts the n-by-n payoff matrix S (full or sparse) into the four
%   arrays that tavrin_sparse takes. The stored entries are listed column
%   by column, rows ascending within each column:
%     A_rows         1-by-nnz int32: 0-based row of each stored entry.
%     A_cols         1-by-nnz int32: 0-based column of each stored entry.
%     A_vals         1-by-nnz double: value of each stored entry.
%     A_cols_lookup  1-by-n int32: for each column, the 0-based position of
%                    its first stored entry. An empty column gets the
%                    position where its run would begin, which is the start
%                    of the next non-empty column's run, or nnz.
%
%   Which entries are stored: S(i, j) is stored when abs(S(i, j)) >
%   threshold or S(i, j) is NaN. The default threshold 0 therefore stores
%   every nonzero entry; NaN entries are nonzero and are always stored.
%   Entries with abs(S(i, j)) <= threshold are left out and read as 0 by
%   tavrin_sparse. The stored values are those of S, converted to double.
%
%   S must be a real, numeric, square 2-D matrix (any numeric class) with
%   fewer than 2^31 rows and stored entries; threshold a real, non-negative,
%   non-NaN numeric scalar. Symmetry of S is not checked; tavrin_sparse
%   expects a symmetric S, such as pairloom's output.
%
%   Errors (identifiers sparse_payoff_layout:...): notMatrix, notNumeric,
%   notReal, notSquare, tooLarge, invalidThreshold.
%
%   Example:
%     [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout([0 1 2; 1 0 3; 2 3 0])
%     % A_rows = [1 2 0 2 0 1], A_cols = [0 0 1 1 2 2],
%     % A_vals = [1 2 1 3 2 3], A_cols_lookup = [0 2 4]
%
%   See also TAVRIN_SPARSE, PAIRLOOM, TAVRIN.

  if nargin < 1
    error('sparse_payoff_layout:usage', ...
          'Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout(S, threshold).');
  end
  if ndims(S) ~= 2
    error('sparse_payoff_layout:notMatrix', 'S must be a 2-D matrix.');
  end
  if ~isnumeric(S)
    error('sparse_payoff_layout:notNumeric', 'S must be a numeric matrix.');
  end
  if ~isreal(S)
    error('sparse_payoff_layout:notReal', 'S must be a real matrix.');
  end
  n = size(S, 1);
  if size(S, 2) ~= n
    error('sparse_payoff_layout:notSquare', 'S must be a square matrix.');
  end
  if nargin < 2
    threshold = 0;
  end
  if ~isnumeric(threshold) || ~isreal(threshold) || ~isscalar(threshold) ...
     || isnan(threshold) || threshold < 0
    error('sparse_payoff_layout:invalidThreshold', ...
          'threshold must be a real, non-negative, non-NaN numeric scalar.');
  end
  limit = double(intmax('int32'));
  if n > limit
    error('sparse_payoff_layout:tooLarge', 'S must have fewer than 2^31 rows.');
  end

  % A full double S: the compiled conversion (the same outputs, bit for
  % bit, on every core and with no copy of the entries as find makes),
  % when it is built beside this file.
  if isa(S, 'double') && ~issparse(S) && exist('dense_payoff_layout') == 3
    try
      [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, double(threshold));
    catch err
      if strcmp(err.identifier, 'dense_payoff_layout:tooLarge')
        error('sparse_payoff_layout:tooLarge', 'S must have fewer than 2^31 stored entries.');
      end
      rethrow(err);
    end
    return;
  end

  % find lists the nonzero entries (NaN included) in column-major order,
  % which is column by column with rows ascending, for full and sparse S.
  [r, c, v] = find(S);
  v = double(v(:));
  keep = isnan(v) | abs(v) > double(threshold);
  r = r(keep);
  c = c(keep);
  v = v(keep);
  nnz_kept = numel(v);
  if nnz_kept > limit
    error('sparse_payoff_layout:tooLarge', 'S must have fewer than 2^31 stored entries.');
  end

  A_rows = int32(reshape(r, 1, nnz_kept) - 1);
  A_cols = int32(reshape(c, 1, nnz_kept) - 1);
  A_vals = reshape(v, 1, nnz_kept);
  % Column j's run starts after the entries of columns 0..j-1.
  counts = accumarray(double(c(:)), 1, [n, 1]);
  starts = [0; cumsum(counts)];
  A_cols_lookup = int32(reshape(starts(1:n), 1, n));
end

%!test
%! % Column by column, rows ascending, 0-based; int32 indices.
%! [r, c, v, l] = sparse_payoff_layout ([0 1 2; 1 0 3; 2 3 0]);
%! assert (class (r), "int32");
%! assert (class (l), "int32");
%! assert ({r, c, v, l}, {int32([1 2 0 2 0 1]), int32([0 0 1 1 2 2]), [1 2 1 3 2 3], int32([0 2 4])});
%!test
%! % A sparse S gives the same layout; empty columns point at the next run.
%! [r, c, v, l] = sparse_payoff_layout (sparse ([0 0 0; 0 0 1; 0 1 0]));
%! assert ({r, c, v, l}, {int32([2 1]), int32([1 2]), [1 1], int32([0 0 1])});
%!test
%! % threshold: abs(value) > threshold is stored, equality is not; NaN always.
%! [r, c, v, l] = sparse_payoff_layout ([0 0.5 NaN; 0.5 0 0.1; NaN 0.1 0], 0.1);
%! assert (isequaln ({r, c, v, l}, {int32([1 2 0 0]), int32([0 0 1 2]), [0.5 NaN 0.5 NaN], int32([0 2 3])}));
%!test
%! % The layout runs in tavrin_sparse as the matrix it came from.
%! [r, c, v, l] = sparse_payoff_layout ([0 1 2; 1 0 3; 2 3 0]);
%! [iters, err, x] = tavrin_sparse (r, c, v, l, 3, 2, 1e-6, 100);
%! assert (x, [0 0.5 0.5]);
%!test
%! % The compiled conversion of a full S and find's path agree, bit for bit.
%! S = rand (40); S(S < 0.3) = 0; S(5, 7) = NaN; S(9, 2) = -0;
%! [r, c, v, l] = sparse_payoff_layout (S, 0.5);
%! [r2, c2, v2, l2] = sparse_payoff_layout (sparse (S), 0.5);
%! assert (isequal ({r, c, l}, {r2, c2, l2}) && isequal (num2hex (v), num2hex (v2)));
%!error id=sparse_payoff_layout:usage sparse_payoff_layout ()
%!error id=sparse_payoff_layout:notSquare sparse_payoff_layout ([0 1 2; 1 0 3])
%!error id=sparse_payoff_layout:invalidThreshold sparse_payoff_layout (eye (2), -1)

%!demo
%! % A payoff with one weak pair (0.05): a threshold of 0.1 leaves it out.
%! S = [0 0.5 0.05; 0.5 0 0.8; 0.05 0.8 0];
%! [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout (S, 0.1)
