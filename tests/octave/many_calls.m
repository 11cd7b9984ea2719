function many_calls()
  % MANY_CALLS  Calls each plug-in thousands of times with changing sizes,
  % one call in four failing, and checks that Octave's resident memory
  % (VmRSS in /proc/self/status) does not grow.
  %
  % Each plug-in first runs a warm-up round, which lets the allocator's heap
  % and Octave's own caches grow to what the workload needs; then three
  % more rounds of the same calls are measured. Without a leak these reuse
  % the freed memory, so the resident size stays flat up to fragmentation
  % noise (under 0.5 MiB here). The test runs with glibc's mmap and trim
  % thresholds fixed at 128 KiB (MALLOC_MMAP_THRESHOLD_ and
  % MALLOC_TRIM_THRESHOLD_, set by tests/robustness.cmake): large blocks
  % then always go back to the system when freed, instead of staying in the
  % heap as free space that leaked blocks could fill unseen. The bound is
  % 4 MiB; leaking even the smallest per-call buffer of a workload over its
  % accepted measured calls (about 1100) comes to several times that:
  %   pairloom: S of N-by-N, N from 100 to 400:           at least 80 KB a call
  %   pairloom_sparse: its layout, N from 100 to 400:      at least 80 KB a call
  %   dense_payoff_layout: the layout of S as above:        at least 80 KB a call
  %   tavrin: its population of n, n from 500 to 2000:    10 KB a call on average
  %   tavrin_sparse: x or its payoffs, n from 5000 to 40000: at least 40 KB a call
  % that is 90 MiB, 11 MiB and 45 MiB of leak at the least.
  if ~exist('/proc/self/status', 'file')
    printf('many_calls: /proc/self/status is missing: memory not measured\n');
  end
  bound = 4 * 2^20;
  if isempty(getenv('MALLOC_MMAP_THRESHOLD_'))
    printf('many_calls: MALLOC_MMAP_THRESHOLD_ is not set: small leaks may go unseen\n');
  end
  rounds = 4;                 % one warm-up, three measured
  calls = 500;                % calls per plug-in and round
  workloads = {@pairloom_calls, @pairloom_sparse_calls, @dense_payoff_layout_calls, @tavrin_calls, ...
               @tavrin_sparse_calls};
  names = {'pairloom', 'pairloom_sparse', 'dense_payoff_layout', 'tavrin', 'tavrin_sparse'};
  data = {pairloom_data(), pairloom_data(), pairloom_data(), tavrin_data(), tavrin_sparse_data()};
  for p = 1:numel(names)
    failures = 0;
    for r = 1:rounds
      if r == 2
        before = rss();
      end
      failures = failures + workloads{p}(data{p}, calls);
    end
    growth = rss() - before;
    printf('many_calls: %s: %d calls (%d failing), resident memory grew by %.1f MiB after the warm-up\n', ...
           names{p}, rounds * calls, failures, growth / 2^20);
    if growth > bound
      error('many_calls:growth', '%s: resident memory grew by %.1f MiB over %d calls (bound %.0f MiB)', ...
            names{p}, growth / 2^20, (rounds - 1) * calls, bound / 2^20);
    end
  end
end

function bytes = rss()
  % Resident set size of this process, in bytes (0 where not available).
  bytes = 0;
  f = fopen('/proc/self/status', 'r');
  if f < 0, return; end
  text = fread(f, Inf, 'char=>char').';
  fclose(f);
  kb = regexp(text, 'VmRSS:\s*(\d+)\s*kB', 'tokens', 'once');
  if ~isempty(kb), bytes = str2double(kb{1}) * 1024; end
end

function failed = expect_call(fn, should_fail)
  % Runs fn; checks that it fails exactly when it should, with a message.
  failed = false;
  try
    fn();
  catch err
    failed = true;
    if ~should_fail || isempty(err.message)
      error('many_calls:unexpected', 'unexpected error: %s', err.message);
    end
  end
  if should_fail && ~failed
    error('many_calls:noError', 'a call that should fail returned');
  end
end

% --- pairloom: N matches among 400 scene and model samples -------------------

function d = pairloom_data()
  n = 400;
  P = rand(n, 2) * 10;
  d.DS = sqrt((P(:, 1) - P(:, 1).').^2 + (P(:, 2) - P(:, 2).').^2);
  d.DM = d.DS * 1.01;
  d.n = n;
  d.list = [randperm(n); randperm(n)];
end

function failures = pairloom_calls(d, calls)
  failures = 0;
  for k = 1:calls
    N = 100 + mod(k * 37, 301);
    list = d.list(:, 1:N);
    bad = mod(k, 4) == 0;
    if bad
      list(2, N) = d.n + 1;  % the last match names no model sample
    end
    failures = failures + expect_call(@() quiet_pairloom(list, d), bad);
  end
end

function quiet_pairloom(list, d)
  % pairloom with its report captured, and its output checked.
  evalc('S = pairloom(list, d.DS, d.DM, 0.5, zeros(1, d.n), zeros(1, d.n), 0);');
  if ~isequal(size(S), [1 1] * columns(list))
    error('many_calls:S', 'pairloom returned S of %s', mat2str(size(S)));
  end
end

% --- pairloom_sparse: the same matches, on one thread and on every core --------

function failures = pairloom_sparse_calls(d, calls)
  failures = 0;
  old = getenv('TAVRIN_THREADS');
  for k = 1:calls
    N = 100 + mod(k * 37, 301);
    list = d.list(:, 1:N);
    bad = mod(k, 4) == 0;
    if bad
      list(2, N) = d.n + 1;  % the last match names no model sample
    end
    setenv('TAVRIN_THREADS', {'1', ''}{1 + mod(k, 2)});
    failures = failures + expect_call(@() checked_pairloom_sparse(list, d), bad);
  end
  setenv('TAVRIN_THREADS', old);
end

function checked_pairloom_sparse(list, d)
  [r, c, v, l] = pairloom_sparse(list, d.DS, d.DM, 0.5, 0, 1e-3);
  if numel(l) ~= columns(list) || numel(r) ~= numel(v) || isempty(v)
    error('many_calls:layout', 'pairloom_sparse returned %d entries and %d columns', numel(v), numel(l));
  end
end

% --- dense_payoff_layout: the layout of a payoff of 100 to 400 matches ----------

function failures = dense_payoff_layout_calls(d, calls)
  failures = 0;
  S = d.DS .* (d.DS < 5);  % about half the entries are stored
  for k = 1:calls
    N = 100 + mod(k * 37, 301);
    bad = mod(k, 4) == 0;
    if bad
      failures = failures + expect_call(@() dense_payoff_layout(S(1:N, 1:N - 1)), true);  % not square
    else
      [r, c, v, l] = dense_payoff_layout(S(1:N, 1:N), 0.5);
      if numel(l) ~= N || isempty(v), error('many_calls:layout', 'dense_payoff_layout: %d entries', numel(v)); end
    end
  end
end

% --- tavrin: dense payoffs of 500 to 2000 strategies ---------------------------

function d = tavrin_data()
  d.sizes = [500 1000 1500 2000];
  d.A = cell(size(d.sizes));
  for s = 1:numel(d.sizes)
    B = rand(d.sizes(s));
    d.A{s} = (B + B.') .* (1 - eye(d.sizes(s)));
  end
end

function failures = tavrin_calls(d, calls)
  failures = 0;
  for k = 1:calls
    s = 1 + mod(k, numel(d.sizes));
    n = d.sizes(s);
    bad = mod(k, 4) == 0;
    if bad
      % An x with more columns than A has rows: rejected before any work.
      expect_call(@() tavrin(d.A{s}, ones(1, n + 1), 1e-6, 5), true);
      failures = failures + 1;
    else
      [iters, err, pop] = tavrin(d.A{s}, ones(1, n), 1e-6, 5);
      if numel(pop) ~= n, error('many_calls:pop', 'tavrin returned %d shares, not %d', numel(pop), n); end
    end
  end
end

% --- tavrin_sparse: banded payoffs of 5000 to 40000 strategies -----------------

function d = tavrin_sparse_data()
  d.sizes = [5000 10000 20000 40000];
  d.layouts = cell(size(d.sizes));
  for s = 1:numel(d.sizes)
    n = d.sizes(s);
    S = spdiags(rand(n, 2), [-1 1], n, n);
    S = S + S.';
    [r, c, v, l] = sparse_payoff_layout(S);
    d.layouts{s} = {r, c, v, l};
  end
end

function failures = tavrin_sparse_calls(d, calls)
  failures = 0;
  for k = 1:calls
    s = 1 + mod(k, numel(d.sizes));
    n = d.sizes(s);
    L = d.layouts{s};
    switch mod(k, 8)
      case 0  % a lookup value inside a run: found by the layout checks, after reading all of them
        l = L{4}; l(n) = l(n) + 1;
        expect_call(@() tavrin_sparse(L{1}, L{2}, L{3}, l, n, 1, 1e-6, 20), true);
        failures = failures + 1;
      case 4  % a row index out of range, at the very end
        r = L{1}; r(end) = n;
        expect_call(@() tavrin_sparse(r, L{2}, L{3}, L{4}, n, 1, 1e-6, 20), true);
        failures = failures + 1;
      otherwise
        [iters, err, x, energy] = tavrin_sparse(L{1}, L{2}, L{3}, L{4}, n, 1 + mod(k * 7, n), 1e-6, 20);
        if numel(x) ~= n, error('many_calls:x', 'tavrin_sparse returned %d shares, not %d', numel(x), n); end
    end
  end
end
