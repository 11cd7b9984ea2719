function test_tavrin_sparse()
  % Real-host checks of tavrin_sparse and sparse_payoff_layout: results bit
  % for bit, messages, output counts, malformed layouts, the converter.
  S = [0 1 2; 1 0 3; 2 3 0];
  r = int32([1 2 0 2 0 1]); c = int32([0 0 1 1 2 2]); v = [1 2 1 3 2 3]; l = int32([0 2 4]);

  % Worked examples, from each start index.
  [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
  expect_run(iters, err, x, energy, 3, {'3970000000000000'}, [0 0.5 0.5], {'3ff8000000000002'});
  for init = {2, 2.9, 3}
    [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, init{1}, 1e-6, 100);
    expect_run(iters, err, x, energy, 1, 0, [0 0.5 0.5], 1.5);
  end
  % Ended by the cap: err and energy from the pass before the step.
  [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 1);
  expect_run(iters, err, x, energy, 1, 5, [0.5 0 0.5], 0);
  % A large toll stops the first pass; toll 0 or NaN runs to the cap.
  [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 1, 10, 100);
  expect_run(iters, err, x, energy, 0, 5, [1 0 0], 0);
  for toll = {0, NaN}
    iters = tavrin_sparse(r, c, v, l, 3, 1, toll{1}, 100);
    expect_bits(iters, 100, 'iters');
  end
  % No step: the start vertex, realmax, and energy 0.
  for cap = {0, -3, 0.9, NaN, 1e10, -Inf}
    [iters, err, x, energy] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, cap{1});
    expect_run(iters, err, x, energy, 0, realmax, [1 0 0], 0);
  end
  % Truncation of size, init_idx and max_iters: 3.7, 2.9, 2.9 act as 3, 2, 2.
  [i1, e1, x1, n1] = tavrin_sparse(r, c, v, l, 3.7, 2.9, 0, 2.9);
  [i2, e2, x2, n2] = tavrin_sparse(r, c, v, l, 3, 2, 0, 2);
  expect_bits(i1, 2, 'iters');
  expect_run(i1, e1, x1, n1, i2, e2, x2, n2);
  % A column A_rows gives the same nnz as a row.
  [iters, err, x, energy] = tavrin_sparse(r.', c, v, l, 3, 1, 1e-6, 100);
  expect_run(iters, err, x, energy, 3, {'3970000000000000'}, [0 0.5 0.5], {'3ff8000000000002'});

  % Stored diagonal: it enters the payoffs but not the curvature (31 steps).
  [iters, err, x, energy] = tavrin_sparse(int32([0 1 0 1]), int32([0 0 1 1]), [1 2 2 1], ...
                                          int32([0 2]), 2, 1, 1e-6, 100);
  expect_run(iters, err, x, energy, 31, {'3d61da26c5caf588'}, ...
             {'3fe000010e695d64', '3fdffffde32d4538'}, {'3ff7fffffffff714'});
  % Ties go to the lowest index.
  [iters, err, x, energy] = tavrin_sparse(int32([1 2 0 0]), int32([0 0 1 2]), [1 1 1 1], ...
                                          int32([0 2 3]), 3, 1, 1e-6, 100);
  expect_run(iters, err, x, energy, 1, 0, [0.5 0.5 0], 0.5);
  % An empty column: its payoffs stay 0.
  [iters, err, x, energy] = tavrin_sparse(int32([2 1]), int32([1 2]), [1 1], int32([0 0 1]), 3, 1, 0, 2);
  expect_run(iters, err, x, energy, 2, 0, [1 0 0], 0);
  % No stored entries at all, in every empty shape.
  for rows = {zeros(0, 0, 'int32'), zeros(1, 0, 'int32'), zeros(0, 1, 'int32'), zeros(0, 3, 'int32')}
    [iters, err, x, energy] = tavrin_sparse(rows{1}, int32([]), [], int32([0 0 0]), 3, 2, 1e-6, 10);
    expect_run(iters, err, x, energy, 0, 0, [0 1 0], 0);
  end
  % n = 1 with toll 0 steps to the cap and stays at the vertex.
  [iters, err, x, energy] = tavrin_sparse(zeros(1, 0, 'int32'), int32([]), [], int32(0), 1, 1, 0, 3);
  expect_run(iters, err, x, energy, 3, 0, 1, 0);
  % Non-finite values end the loop when no strategy qualifies.
  [iters, err, x, energy] = tavrin_sparse(int32(0), int32(0), NaN, int32(0), 1, 1, 1e-6, 10);
  expect_bits(iters, 0, 'iters');
  if ~isnan(err) || ~isnan(energy), error('test:nan', 'NaN payoffs: err and energy should be NaN'); end

  % Every output count works; the arguments are not changed.
  tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
  iters = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100); expect_bits(iters, 3, 'iters');
  [iters, err] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100); expect_bits(err, {'3970000000000000'}, 'err');
  [iters, err, x] = tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100); expect_bits(x, [0 0.5 0.5], 'x');
  for k = 1:200
    tavrin_sparse(r, c, v, l, 3, 1, 1e-6, 100);
  end
  if ~isequal(r, int32([1 2 0 2 0 1])) || ~isequal(c, int32([0 0 1 1 2 2])) ...
     || ~isequal(v, [1 2 1 3 2 3]) || ~isequal(l, int32([0 2 4]))
    error('test:changed', 'the layout arguments changed');
  end

  % Rejected calls, with identifiers and messages: sweep_bad_calls. A pair
  % stored twice runs as stored.
  [iters, err, x] = tavrin_sparse(int32([1 1 2 0 2 0 1]), int32([0 0 0 1 1 2 2]), [1 1 2 1 3 2 3], ...
                                  int32([0 3 5]), 3, 1, 1e-6, 100);
  assert(iters > 0 && abs(sum(x) - 1) < 1e-12, 'a pair stored twice runs');
  % Runs in another column order give the worked result.
  [iters, err, x, energy] = tavrin_sparse(int32([0 1 1 2 0 2]), int32([2 2 0 0 1 1]), [2 3 1 2 1 3], ...
                                          int32([2 4 0]), 3, 1, 1e-6, 100);
  expect_run(iters, err, x, energy, 3, {'3970000000000000'}, [0 0.5 0.5], {'3ff8000000000002'});

  % sparse_payoff_layout on dense and sparse input.
  [ar, ac, av, al] = sparse_payoff_layout(S);
  expect_layout(ar, ac, av, al, [1 2 0 2 0 1], [0 0 1 1 2 2], [1 2 1 3 2 3], [0 2 4]);
  [sr, sc, sv, sl] = sparse_payoff_layout(sparse(S));
  expect_layout(sr, sc, sv, sl, [1 2 0 2 0 1], [0 0 1 1 2 2], [1 2 1 3 2 3], [0 2 4]);
  [ar, ac, av, al] = sparse_payoff_layout(int8(S));
  expect_layout(ar, ac, av, al, [1 2 0 2 0 1], [0 0 1 1 2 2], [1 2 1 3 2 3], [0 2 4]);
  % Empty columns point at the next non-empty column's run, or at nnz.
  [ar, ac, av, al] = sparse_payoff_layout([0 0 0; 0 0 1; 0 1 0]);
  expect_layout(ar, ac, av, al, [2 1], [1 2], [1 1], [0 0 1]);
  [ar, ac, av, al] = sparse_payoff_layout(sparse([0 1 0 0; 1 0 0 0; 0 0 0 0; 0 0 0 0]));
  expect_layout(ar, ac, av, al, [1 0], [0 1], [1 1], [0 1 2 2]);
  [ar, ac, av, al] = sparse_payoff_layout(zeros(3));
  expect_layout(ar, ac, av, al, zeros(1, 0), zeros(1, 0), zeros(1, 0), [0 0 0]);
  [ar, ac, av, al] = sparse_payoff_layout(zeros(0, 0));
  expect_layout(ar, ac, av, al, zeros(1, 0), zeros(1, 0), zeros(1, 0), zeros(1, 0));
  [ar, ac, av, al] = sparse_payoff_layout(5);
  expect_layout(ar, ac, av, al, 0, 0, 5, 0);
  % Threshold: abs(value) > threshold is stored, equality is not.
  T = [0 0.5 0.05; 0.5 0 -0.2; 0.05 -0.2 0];
  [ar, ac, av, al] = sparse_payoff_layout(T, 0.1);
  expect_layout(ar, ac, av, al, [1 0 2 1], [0 1 1 2], [0.5 0.5 -0.2 -0.2], [0 1 3]);
  [ar, ac, av, al] = sparse_payoff_layout(sparse(T), 0.2);
  expect_layout(ar, ac, av, al, [1 0], [0 1], [0.5 0.5], [0 1 2]);
  [ar, ac, av, al] = sparse_payoff_layout(T, single(0));
  expect_layout(ar, ac, av, al, [1 2 0 2 0 1], [0 0 1 1 2 2], [0.5 0.05 0.5 -0.2 0.05 -0.2], [0 2 4]);
  % NaN entries are nonzero: always stored, whatever the threshold.
  [ar, ac, av, al] = sparse_payoff_layout([0 NaN; NaN 2], Inf);
  expect_layout(ar, ac, av, al, [1 0], [0 1], [NaN NaN], [0 1]);
  % The converted layout runs as the hand-written one.
  [ar, ac, av, al] = sparse_payoff_layout(sparse(S));
  [iters, err, x, energy] = tavrin_sparse(ar, ac, av, al, 3, 1, 1e-6, 100);
  expect_run(iters, err, x, energy, 3, {'3970000000000000'}, [0 0.5 0.5], {'3ff8000000000002'});
  [ar, ac, av, al] = sparse_payoff_layout(zeros(4));
  [iters, err, x, energy] = tavrin_sparse(ar, ac, av, al, 4, 4, 1e-6, 100);
  expect_run(iters, err, x, energy, 0, 0, [0 0 0 1], 0);

  % Converter errors.
  expect_error(@() sparse_payoff_layout([0 1 2; 1 0 3]), 'sparse_payoff_layout:notSquare', ...
               'S must be a square matrix.');
  expect_error(@() sparse_payoff_layout(zeros(2, 2, 2)), 'sparse_payoff_layout:notMatrix');
  expect_error(@() sparse_payoff_layout(S + 1i), 'sparse_payoff_layout:notReal');
  expect_error(@() sparse_payoff_layout(S > 0), 'sparse_payoff_layout:notNumeric');
  expect_error(@() sparse_payoff_layout('ab'), 'sparse_payoff_layout:notNumeric');
  expect_error(@() sparse_payoff_layout({1}), 'sparse_payoff_layout:notNumeric');
  expect_error(@() sparse_payoff_layout(), 'sparse_payoff_layout:usage');
  for bad = {-1, NaN, [0 1], 1i, 'a', []}
    expect_error(@() sparse_payoff_layout(S, bad{1}), 'sparse_payoff_layout:invalidThreshold');
  end
end

function expect_run(iters, err, x, energy, e_iters, e_err, e_x, e_energy)
  expect_bits(iters, e_iters, 'iters');
  expect_bits(err, e_err, 'err');
  expect_bits(x, e_x, 'x');
  expect_bits(energy, e_energy, 'energy');
end

function expect_layout(A_rows, A_cols, A_vals, A_cols_lookup, rows, cols, vals, lookup)
  names = {'A_rows', 'A_cols', 'A_cols_lookup'};
  got = {A_rows, A_cols, A_cols_lookup};
  want = {rows, cols, lookup};
  for k = 1:3
    if ~isa(got{k}, 'int32')
      error('test:class', '%s is %s, expected int32', names{k}, class(got{k}));
    end
    expect_bits(double(got{k}), want{k}, names{k});
  end
  if ~isa(A_vals, 'double') || issparse(A_vals)
    error('test:class', 'A_vals must be a full double');
  end
  expect_bits(A_vals, vals, 'A_vals');
end
