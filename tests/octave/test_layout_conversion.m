function test_layout_conversion()
  % TEST_LAYOUT_CONVERSION  sparse_payoff_layout and dense_payoff_layout
  % through the real host: on random matrices (NaN, Inf, -0, denormals,
  % empty columns, thresholds 0, tiny and large) a full, a sparse, a single
  % and an integer S give, bit for bit, the layout of the stored entries of
  % double(S) that are NaN or above the threshold in magnitude, compared in
  % double, column by column with rows ascending; for one and many threads.
  % The tests inside the conversions' files run too.
  for name = {'sparse_payoff_layout', 'dense_payoff_layout'}
    [passed, total] = test(name{1}, 'quiet');
    if total == 0 || passed ~= total
      error('test_layout_conversion:embedded', '%s: %d of %d of its own tests passed', name{1}, passed, total);
    end
  end
  old_threads = getenv('TAVRIN_THREADS');
  cleanup = onCleanup(@() setenv('TAVRIN_THREADS', old_threads));
  state = rand('state');
  rand('state', 5);
  restore = onCleanup(@() rand('state', state));
  calls = 0;
  for t = 1:60
    n = randi([0 40]);
    S = (rand(n) - 0.5) .* (rand(n) < 0.3);
    odd = [NaN Inf -Inf -0 5e-324 1e300];
    if n > 0
      S(randi(n * n, 1, 3)) = odd(randi(numel(odd), 1, 3));
      S(:, randi(n)) = 0;
    end
    threshold = [0 5e-324 0.1 0.45 Inf](mod(t, 5) + 1);
    forms = {S, sparse(S), single(S), int16(round(S * 100)), uint8(abs(round(S * 100)))};
    for k = 1:numel(forms)
      want = reference(forms{k}, threshold);
      for threads = {'1', ''}
        setenv('TAVRIN_THREADS', threads{1});
        got = cell(1, 4);
        [got{:}] = sparse_payoff_layout(forms{k}, threshold);
        expect_layout(got, want, sprintf('matrix %d, form %d, threads "%s"', t, k, threads{1}));
        if isa(forms{k}, 'double')
          [got{:}] = dense_payoff_layout(forms{k}, threshold);
          expect_layout(got, want, sprintf('dense_payoff_layout, matrix %d, form %d', t, k));
        end
        calls = calls + 1;
      end
    end
    % The full and the sparse S of one double matrix agree.
    [a{1:4}] = sparse_payoff_layout(S, threshold);
    [b{1:4}] = sparse_payoff_layout(sparse(S), threshold);
    expect_layout(a, b, sprintf('full and sparse matrix %d', t));
  end
  printf('test_layout_conversion: %d conversions\n', calls);
end

function want = reference(S, threshold)
  % The stored entries of double(S), NaN or above threshold in magnitude,
  % column by column with rows ascending (find's order).
  n = rows(S);
  [r, c, v] = find(S);
  v = double(v(:));
  keep = isnan(v) | abs(v) > threshold;
  r = r(keep); c = c(keep); v = v(keep);
  lookup = zeros(1, n);
  for j = 1:n
    lookup(j) = sum(c < j);
  end
  want = {int32(r(:).' - 1), int32(c(:).' - 1), reshape(v, 1, []), int32(lookup)};
end

function expect_layout(got, want, what)
  for k = [1 2 4]
    if ~isa(got{k}, 'int32') || ~isequal(size(got{k}), size(want{k})) || ~isequal(got{k}, want{k})
      error('test_layout_conversion:indices', '%s: output %d differs', what, k);
    end
  end
  if ~isa(got{3}, 'double') || ~isequal(size(got{3}), size(want{3})) ...
     || (~isempty(got{3}) && ~isequal(num2hex(got{3}), num2hex(want{3})))
    error('test_layout_conversion:values', '%s: the values differ', what);
  end
end
