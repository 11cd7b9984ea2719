function test_tavrin()
  % Real-host checks of tavrin: results bit for bit, output counts.
  A = [0 1; 1 0];

  % Worked examples.
  [iters, err, pop] = tavrin(A, [0.75 0.25], 1e-6, 10);
  expect_bits(iters, 1, 'iters'); expect_bits(err, 0, 'err'); expect_bits(pop, [0.5 0.5], 'pop');
  [iters, err, pop] = tavrin(A, [0.75 0.25], 1e-6, 1);
  expect_bits(iters, 1, 'iters'); expect_bits(err, {'3fc4000000000000'}, 'err'); expect_bits(pop, [0.5 0.5], 'pop');
  [iters, err, pop] = tavrin([1 0 0; 0 1 0; 0 0 0], [0.375 0.375 0.25], 1e-6, 100);
  expect_bits(iters, 1, 'iters'); expect_bits(err, 0, 'err'); expect_bits(pop, [0.5 0.5 0], 'pop');
  % Non-symmetric A: row 1 of the solver's reading is column 1 here.
  [iters, err, pop] = tavrin([0 1; 0 0], [0.5 0.5], 0, 1);
  expect_bits(iters, 1, 'iters'); expect_bits(err, {'3fc0000000000000'}, 'err');
  expect_bits(pop, {'3fd5555555555556', '3fe5555555555556'}, 'pop');

  % max_iters conversions: truncation, and NaN / huge / negative give no step.
  [iters, err, pop] = tavrin(A, [0.75 0.25], 0, 2.9);
  expect_bits(iters, 2, 'iters');
  for cap = {-0.5, 1e10, NaN, Inf}
    [iters, err, pop] = tavrin(A, [3 -1], 1e-6, cap{1});
    expect_bits(iters, 0, 'iters'); expect_bits(err, realmax, 'err'); expect_bits(pop, [1 0], 'pop');
  end
  % Longer toll and max_iters act like their first elements.
  [iters, err] = tavrin(A, [0.75 0.25], [1e-6 5], [1 9 9]);
  expect_bits(iters, 1, 'iters'); expect_bits(err, 0.15625, 'err');
  % A column x gives n = 1; an empty x gives an empty population.
  [iters, err, pop] = tavrin(4, [0.3; 0.7], 1e-6, 10);
  expect_bits(pop, 1, 'pop');
  [iters, err, pop] = tavrin([], zeros(1, 0), 1e-3, 10);
  expect_bits(iters, 0, 'iters'); expect_bits(err, 0, 'err'); expect_bits(pop, zeros(1, 0), 'pop');

  % Every output count works; the argument x is not changed.
  x = [0.75 0.25];
  tavrin(A, x, 1e-6, 10);
  iters = tavrin(A, x, 1e-6, 10); expect_bits(iters, 1, 'iters');
  [iters, err] = tavrin(A, x, 1e-6, 10); expect_bits(err, 0, 'err');
  for k = 1:200
    tavrin(A, x, 1e-6, 10);
  end
  expect_bits(x, [0.75 0.25], 'x after the calls');
  % Rejected calls, with identifiers and messages: sweep_bad_calls.
end
