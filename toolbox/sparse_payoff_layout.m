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
%   tavrin_sparse. The stored values are those of S, converted to double,
%   and the comparison is made on them in double.
%
%   S must be a real, numeric, square 2-D matrix (any numeric class, full
%   or sparse) with fewer than 2^31 rows and stored entries; threshold a
%   real, non-negative, non-NaN numeric scalar. Symmetry of S is not
%   checked; tavrin_sparse expects a symmetric S, such as pairloom's output.
%
%   The conversion is the compiled DENSE_PAYOFF_LAYOUT's (a sparse S read
%   in place, a full S split over every core, setenv('TAVRIN_THREADS', '1')
%   to set the count); a non-double S is converted to double first.
%
%   Errors (identifiers sparse_payoff_layout:...): usage, notMatrix,
%   notNumeric, notReal, notSquare, tooLarge (2^31 rows or stored entries
%   or more), invalidThreshold; and the conversion's, under this function's
%   name with their messages: invalidThreads, outOfMemory (the message
%   gives the size), notBuilt (the plug-in is missing). Ctrl-C stops it.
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

  % The compiled conversion, for every S as double: a sparse S is read
  % from its compressed columns in place, a full one of another class is
  % converted as its values are stored (double(S)). Its errors are this
  % function's; an interrupt ends the call as it is.
  if ~isa(S, 'double')
    S = double(S);
  end
  try
    [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, full(double(threshold)));
  catch err
    prefix = 'dense_payoff_layout:';
    if strncmp(err.identifier, prefix, numel(prefix)) && ~strcmp(err.identifier, [prefix 'interrupted'])
      % Octave puts the plug-in's name before its message.
      message = regexprep(err.message, ['^' prefix ' '], '');
      error(['sparse_payoff_layout:' err.identifier(numel(prefix) + 1:end)], '%s', message);
    end
    rethrow(err);
  end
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
%!test
%! % A sparse, a full and a single S of the same entries, and every
%! % integer class: one layout, bit for bit.
%! S = [0 0.5 0; 0.5 0 -2; 0 -2 NaN]; S(1, 1) = -0;
%! [r, c, v, l] = sparse_payoff_layout (S, 0.25);
%! want = {int32([1 0 2 1 2]), int32([0 1 1 2 2]), [0.5 0.5 -2 -2 NaN], int32([0 1 3])};
%! assert (isequal ({r, c, l}, want([1 2 4])) && isequal (num2hex (v), num2hex (want{3})));
%! for T = {sparse(S), single(S)}
%!   [r2, c2, v2, l2] = sparse_payoff_layout (T{1}, single (0.25));
%!   assert (isequal ({r2, c2, l2}, {r, c, l}) && isequal (num2hex (v2), num2hex (v)));
%! end
%! for cls = {"int8", "uint16", "int32", "int64"}
%!   I = cast ([0 3 0; 3 0 -1; 0 -1 2], cls{1});
%!   [r2, c2, v2, l2] = sparse_payoff_layout (I, 1);
%!   assert (isequal ({r2, c2, l2}, {int32([1 0 2]), int32([0 1 2]), int32([0 1 2])}) ...
%!           && isequal (num2hex (v2), num2hex ([3 3 2]')));
%! end
%!test
%! % A single S is compared in double: single(0.1) > 0.1 is kept.
%! [r, c, v] = sparse_payoff_layout (single ([0.1 0; 0 0]), 0.1);
%! assert (isequal (r, int32 (0)) && isequal (num2hex (v), num2hex (double (single (0.1)))));
%!error id=sparse_payoff_layout:usage sparse_payoff_layout ()
%!error id=sparse_payoff_layout:notSquare sparse_payoff_layout ([0 1 2; 1 0 3])
%!error id=sparse_payoff_layout:invalidThreshold sparse_payoff_layout (eye (2), -1)

%!demo
%! % A payoff with one weak pair (0.05): a threshold of 0.1 leaves it out.
%! S = [0 0.5 0.05; 0.5 0 0.8; 0.05 0.8 0];
%! [A_rows, A_cols, A_vals, A_cols_lookup] = sparse_payoff_layout (S, 0.1)
