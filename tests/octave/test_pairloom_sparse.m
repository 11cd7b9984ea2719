function test_pairloom_sparse()
  % TEST_PAIRLOOM_SPARSE  pairloom_sparse through the real host: on random
  % problems (sizes, conflicts, min_dist, NaN and infinite distances,
  % thresholds 0, tiny and large) its four outputs are bit for bit
  % sparse_payoff_layout(pairloom(...), threshold), for one, two and many
  % threads (TAVRIN_THREADS); with a finite max_dist they are the layout of
  % pairloom's S with the pairs beyond max_dist set to 0. pairloom itself
  % gives the same S for every thread count.
  % Random match lists repeat matches now and then: their warning is
  % tested in the entry tests.
  warning('off', 'pairloom:duplicateMatches', 'local');
  warning('off', 'pairloom_sparse:duplicateMatches', 'local');
  old_threads = getenv('TAVRIN_THREADS');
  cleanup = onCleanup(@() setenv('TAVRIN_THREADS', old_threads));
  thread_counts = {'1', '2', ''};  % '' : every core

  state = rand('state');
  rand('state', 3);
  restore = onCleanup(@() rand('state', state));
  cases = {
    % N, nS, nM, sigma, min_dist, odd distances
    0, 3, 3, 1, 0, false;
    1, 3, 3, 1, 0, false;
    9, 5, 4, 1, 0.2, false;
    40, 4, 3, 2, 0.1, false;      % many conflicts
    60, 12, 10, 1.5, 0.3, true;   % NaN, Inf and 0 distances
    97, 30, 30, 400, 0, false;    % most payoffs underflow to 0
    50, 20, 20, -300, 0, false;   % payoffs overflow to Inf
    33, 10, 10, Inf, 0, true;
    33, 10, 10, 1, NaN, true;
    1200, 150, 140, 3, 0.05, true;  % large enough to be split over threads
  };
  thresholds = [0, 5e-324, 1e-300, 1e-6, 0.3, 1, Inf];
  max_dists = [Inf, 1.5, 0.2, NaN];
  checked = 0;
  for k = 1:rows(cases)
    [N, nS, nM, sigma, min_dist, odd] = cases{k, :};
    [M, DS, DM] = random_problem(N, nS, nM, odd);
    evalc('S = pairloom(M, DS, DM, sigma, zeros(1, nS), zeros(1, nM), min_dist);');
    % The layouts to expect: of S for each threshold, and of S with the
    % pairs beyond max_dist set to 0 (threshold 0.1).
    wants = cell(numel(thresholds) + numel(max_dists), 4);
    for t = 1:numel(thresholds)
      [wants{t, :}] = sparse_payoff_layout(S, thresholds(t));
    end
    for d = 1:numel(max_dists)
      [wants{numel(thresholds) + d, :}] = sparse_payoff_layout(cut_beyond(S, M, DS, DM, max_dists(d)), 0.1);
    end
    for t = 1:numel(thread_counts)
      setenv('TAVRIN_THREADS', thread_counts{t});
      evalc('S_threads = pairloom(M, DS, DM, sigma, zeros(1, nS), zeros(1, nM), min_dist);');
      expect_same_bits(S_threads, S, sprintf('pairloom case %d, threads "%s"', k, thread_counts{t}));
      for w = 1:rows(wants)
        got = cell(1, 4);
        if w <= numel(thresholds)
          what = sprintf('case %d, threshold %g, threads "%s"', k, thresholds(w), thread_counts{t});
          [got{:}] = pairloom_sparse(M, DS, DM, sigma, min_dist, thresholds(w));
        else
          max_dist = max_dists(w - numel(thresholds));
          what = sprintf('case %d, max_dist %g, threads "%s"', k, max_dist, thread_counts{t});
          [got{:}] = pairloom_sparse(M, DS, DM, sigma, min_dist, 0.1, max_dist);
        end
        expect_same_layout(got, wants(w, :), what);
        checked = checked + 1;
      end
    end
  end
  printf('test_pairloom_sparse: %d layouts equal bit for bit\n', checked);

  % A thread count that is not a whole number from 1 to 1024 is refused by
  % both builders, after the report in pairloom's case.
  [M, DS, DM] = random_problem(5, 3, 3, false);
  for bad = {'0', '-3', '1025', 'two', '2.5'}
    setenv('TAVRIN_THREADS', bad{1});
    message = sprintf(['TAVRIN_THREADS must be a whole number of threads from 1 to 1024, or unset for every ' ...
                       'core; it is "%s".'], bad{1});
    expect_error(@() quiet_pairloom(M, DS, DM), 'pairloom:invalidThreads', ['pairloom: ' message]);
    expect_error(@() pairloom_sparse(M, DS, DM, 1, 0), 'pairloom_sparse:invalidThreads', ['pairloom_sparse: ' message]);
  end
  setenv('TAVRIN_THREADS', '');
end

function quiet_pairloom(M, DS, DM)
  evalc('pairloom(M, DS, DM, 1, zeros(1, rows(DS)), zeros(1, rows(DM)), 0);');
end

function [M, DS, DM] = random_problem(N, nS, nM, odd)
  % N matches (some fractional scene numbers), distances in [0, 3) that
  % are not symmetric, and with odd a share of NaN, Inf and 0.
  M = [randi(nS, 1, N) + 0.75 * (rand(1, N) < 0.2); randi(nM, 1, N)];
  DS = 3 * rand(nS);
  DM = 3 * rand(nM);
  if odd
    DS(rand(nS) < 0.02) = NaN; DS(rand(nS) < 0.02) = Inf; DS(rand(nS) < 0.02) = 0;
    DM(rand(nM) < 0.02) = NaN; DM(rand(nM) < 0.02) = Inf; DM(rand(nM) < 0.02) = 0;
  end
end

function S = cut_beyond(S, M, DS, DM, max_dist)
  % S with the pairs p < q whose distances DS(s_q, s_p) or DM(m_q, m_p)
  % exceed max_dist set to 0 (ordered comparisons: NaN cuts nothing).
  s = fix(M(1, :)); m = fix(M(2, :));
  dS = DS(s, s); dM = DM(m, m);     % dS(q, p) = DS(s_q, s_p)
  later = tril(true(numel(s)), -1);  % q > p: the later match picks the row
  far = later & (dS > max_dist | dM > max_dist);
  far = far | far.';
  S(far) = 0;
end

function expect_same_layout(got, want, what)
  names = {'A_rows', 'A_cols', 'A_vals', 'A_cols_lookup'};
  for k = 1:4
    if ~strcmp(class(got{k}), class(want{k})) || ~isequal(size(got{k}), size(want{k}))
      error('test_pairloom_sparse:shape', '%s: %s is %s %s, expected %s %s', what, names{k}, class(got{k}), ...
            mat2str(size(got{k})), class(want{k}), mat2str(size(want{k})));
    end
  end
  if ~isequal(got{1}, want{1}) || ~isequal(got{2}, want{2}) || ~isequal(got{4}, want{4})
    error('test_pairloom_sparse:indices', '%s: the indices differ', what);
  end
  expect_same_bits(got{3}, want{3}, what);
end

function expect_same_bits(got, want, what)
  % The bit patterns of every element (typecast: num2hex is slow on millions).
  if ~isequal(size(got), size(want)) || ~isequal(typecast(got(:), 'uint64'), typecast(want(:), 'uint64'))
    error('test_pairloom_sparse:values', '%s: the values differ bit for bit', what);
  end
end
