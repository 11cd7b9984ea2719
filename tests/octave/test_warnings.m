function test_warnings()
  % TEST_WARNINGS  Calls whose result is almost never what the caller meant
  % get a warning with an identifier, in the real host: the identifier is
  % lastwarn's, warning('off', id) silences it, warning('error', id) turns
  % it into an error with that identifier (and the plug-in still works
  % afterwards), and the outputs are bit for bit those of the plug-ins
  % before the warnings existed (the num2hex strings below). Calls that
  % need no warning give none. Each function's help documents its warnings.
  state = warning();
  restore = onCleanup(@() warning(state));
  cases = warning_cases();
  for k = 1:rows(cases)
    check_case(cases{k, :});
  end
  printf('test_warnings: %d calls, %d with a warning\n', rows(cases), sum(~cellfun(@isempty, cases(:, 3))));
end

function check_case(label, call, id, expected)
  % Warning on (the default): the identifier and the outputs.
  lastwarn('', '');
  evalc('outputs = call();');
  [message, got] = lastwarn();
  if ~strcmp(got, id)
    error('test_warnings:id', '%s: warning id "%s" (%s), expected "%s"', label, got, message, id);
  end
  if ~isempty(id)
    [name, mnemonic] = strtok(id, ':');
    if ~strncmp(message, [name ': '], numel(name) + 2) || numel(message) < numel(name) + 20
      error('test_warnings:message', '%s: unclear warning "%s"', label, message);
    end
    if isempty(strfind(get_help_text(name), mnemonic(2:end)))
      error('test_warnings:help', '%s: help %s does not document %s', label, name, id);
    end
  end
  expect_outputs(label, outputs, expected);
  if isempty(id), return; end

  % Off: no warning, the same outputs.
  warning('off', id);
  lastwarn('', '');
  evalc('outputs = call();');
  [message, got] = lastwarn();
  warning('on', id);
  if ~isempty(got) || ~isempty(message)
    error('test_warnings:off', '%s: warning("off", "%s") left "%s" (%s)', label, id, message, got);
  end
  expect_outputs([label ', warning off'], outputs, expected);

  % As an error: the call ends with the warning's identifier.
  warning('error', id);
  try
    evalc('call()');
    failed = false;
  catch err
    failed = true;
  end
  warning('on', id);
  if ~failed || ~strcmp(err.identifier, id)
    error('test_warnings:error', '%s: warning("error", "%s") did not end the call with it', label, id);
  end
  evalc('outputs = call();');
  expect_outputs([label ', after the error'], outputs, expected);
end

function expect_outputs(label, outputs, expected)
  if numel(outputs) ~= numel(expected)
    error('test_warnings:outputs', '%s: %d outputs, expected %d', label, numel(outputs), numel(expected));
  end
  for k = 1:numel(outputs)
    expect_bits(outputs{k}(:).', expected{k}, sprintf('%s, output %d', label, k));
  end
end

% --- the calls ---------------------------------------------------------------

function cases = warning_cases()
  % label, call (no arguments; its outputs in a cell), warning id ('' for
  % none), and each output's elements as num2hex strings.
  A = [0 1; 1 0];
  r = int32([1 2 0 2 0 1]); c = int32([0 0 1 1 2 2]); v = [1 2 1 3 2 3]; l = int32([0 2 4]);
  [zr, zc, zv, zl] = sparse_payoff_layout(zeros(4));
  DS = [0 1 2; 1 0 4; 2 4 0]; DM = [0 1.5 2; 1.5 0 3; 2 3 0];
  cases = {
    'plain tavrin', @() out3(@tavrin, A, [0.75 0.25], 1e-6, 10), '', ...
      {{'3ff0000000000000'}, {'0000000000000000'}, {'3fe0000000000000' '3fe0000000000000'}};
    'column x', @() out3(@tavrin, 4, [0.3; 0.7], 1e-6, 10), 'tavrin:columnPopulation', ...
      {{'0000000000000000'}, {'0000000000000000'}, {'3ff0000000000000'}};
    'A 3x3 for n = 2', @() out3(@tavrin, magic(3), [0.75 0.25], 1e-6, 10), 'tavrin:longA', ...
      {{'3ff0000000000000'}, {'0000000000000000'}, {'3ff0000000000000' '0000000000000000'}};
    'A 2x2x2', @() out3(@tavrin, cat(3, A, A), [0.75 0.25], 1e-6, 10), 'tavrin:longA', ...
      {{'3ff0000000000000'}, {'0000000000000000'}, {'3fe0000000000000' '3fe0000000000000'}};
    'max_iters NaN', @() out3(@tavrin, A, [0.75 0.25], 1e-6, NaN), 'tavrin:maxItersOutOfRange', ...
      {{'0000000000000000'}, {'7fefffffffffffff'}, {'3fe8000000000000' '3fd0000000000000'}};
    'max_iters Inf', @() out3(@tavrin, A, [0.75 0.25], 1e-6, Inf), 'tavrin:maxItersOutOfRange', ...
      {{'0000000000000000'}, {'7fefffffffffffff'}, {'3fe8000000000000' '3fd0000000000000'}};
    'max_iters 1e10', @() out3(@tavrin, A, [3 -1], 1e-6, 1e10), 'tavrin:maxItersOutOfRange', ...
      {{'0000000000000000'}, {'7fefffffffffffff'}, {'3ff0000000000000' '0000000000000000'}};
    'x all zero', @() out3(@tavrin, A, [0 0], 1e-6, 10), 'tavrin:noPositiveShare', ...
      {{'0000000000000000'}, {'fff8000000000000'}, {'fff8000000000000' 'fff8000000000000'}};
    'A zero', @() out3(@tavrin, zeros(3), [1 1 1] / 3, 1e-6, 10), 'tavrin:zeroPayoff', ...
      {{'0000000000000000'}, {'0000000000000000'}, {'3fd5555555555555' '3fd5555555555555' '3fd5555555555555'}};
    'A with NaN', @() out3(@tavrin, [NaN 1 1; 1 0 1; 1 1 0], [1 1 1] / 3, 1e-6, 10), 'tavrin:nonFinitePayoff', ...
      {{'4024000000000000'}, {'7ff8000000000000'}, {'3fe0000000000000' '0000000000000000' '3fe0000000000000'}};
    'plain tavrin_sparse', @() out4(@tavrin_sparse, r, c, v, l, 3, 1, 1e-6, 100), '', ...
      {{'4008000000000000'}, {'3970000000000000'}, {'0000000000000000' '3fe0000000000000' '3fe0000000000000'}, {'3ff8000000000002'}};
    'sparse max_iters NaN', @() out4(@tavrin_sparse, r, c, v, l, 3, 1, 1e-6, NaN), 'tavrin_sparse:maxItersOutOfRange', ...
      {{'0000000000000000'}, {'7fefffffffffffff'}, {'3ff0000000000000' '0000000000000000' '0000000000000000'}, {'0000000000000000'}};
    'sparse zero payoff', @() out4(@tavrin_sparse, zr, zc, zv, zl, 4, 4, 1e-6, 100), 'tavrin_sparse:zeroPayoff', ...
      {{'0000000000000000'}, {'0000000000000000'}, {'0000000000000000' '0000000000000000' '0000000000000000' '3ff0000000000000'}, {'0000000000000000'}};
    'sparse NaN payoff', @() out4(@tavrin_sparse, int32(0), int32(0), NaN, int32(0), 1, 1, 1e-6, 10), ...
      'tavrin_sparse:nonFinitePayoff', ...
      {{'0000000000000000'}, {'7ff8000000000000'}, {'3ff0000000000000'}, {'7ff8000000000000'}};
    'plain pairloom', @() quiet_pairloom([1 2 3; 1 2 3], DS, DM), '', ...
      {{'0000000000000000' '3fec3d6a24ed8222' '3ff0000000000000' '3fec3d6a24ed8222' '0000000000000000' '3fe368b2fc6f960a' '3ff0000000000000' '3fe368b2fc6f960a' '0000000000000000'}};
    'duplicate matches', @() quiet_pairloom([1 2 1 3; 1 2 1 3], DS, DM), 'pairloom:duplicateMatches', ...
      {{'0000000000000000' '3fec3d6a24ed8222' '0000000000000000' '3ff0000000000000' '3fec3d6a24ed8222' '0000000000000000' '3fec3d6a24ed8222' '3fe368b2fc6f960a' '0000000000000000' '3fec3d6a24ed8222' '0000000000000000' '3ff0000000000000' '3ff0000000000000' '3fe368b2fc6f960a' '3ff0000000000000' '0000000000000000'}};
    'plain tavrin_candidates', @() {tavrin_candidates([0 1 5 9], [8.8 0.2], 2)}, '', ...
      {{'4010000000000000' '3ff0000000000000' '4008000000000000' '3ff0000000000000' '3ff0000000000000' '4000000000000000' '4000000000000000' '4000000000000000'}};
    'candidates of more dimensions than samples', @() {tavrin_candidates([0 9; 0 9; 0 9], [9 0; 9 1; 9 0], 1)}, ...
      'tavrin_candidates:tallDescriptors', ...
      {{'4000000000000000' '3ff0000000000000' '3ff0000000000000' '4000000000000000'}};
  };
end

function o = out3(f, varargin)
  o = cell(1, 3);
  [o{:}] = f(varargin{:});
end

function o = out4(f, varargin)
  o = cell(1, 4);
  [o{:}] = f(varargin{:});
end

function o = quiet_pairloom(m, DS, DM)
  evalc('S = pairloom(m, DS, DM, 0.5, zeros(1, 3), zeros(1, 3), 0);');
  o = {S};
end
