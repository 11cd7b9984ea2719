function test_pairloom()
  % TEST_PAIRLOOM  pairloom in the real host: results bit for bit, the
  % report, and the lines printed before each specified message. Rejected
  % calls with their identifiers and messages are in sweep_bad_calls.
  check_resolution();
  check_results();
  check_report();
  check_shape_messages();
end

function args = worked(sigma, min_dist)
  % Scene distances 1 (samples 1-2), 2 (1-3), 4 (2-3); model 1.5, 2, 3.
  DS = [0 1 2; 1 0 4; 2 4 0];
  DM = [0 1.5 2; 1.5 0 3; 2 3 0];
  args = {[1 2 3; 1 2 3], DS, DM, sigma, rand(2, 3), zeros(2, 3), min_dist};
end

function text = head(N, nS, nM, D)
  text = sprintf(['%d candidate matches in total.\n%d scene samples.\n%d model samples.\n' ...
                  'Descriptors have %d dimensions.\n'], N, nS, nM, D);
end

function check_resolution()
  % pairloom.m beside pairloom.mex gives the help; calls go to the plug-in.
  if exist('pairloom') ~= 3
    error('test_pairloom:resolution', 'pairloom does not resolve to the plug-in (exist gives %d)', exist('pairloom'));
  end
  help_text = evalc('help pairloom');
  for line = {'PAIRLOOM  Payoff matrix of candidate matches.', ...
              'S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist)', ...
              'See also tavrin, tavrin_sparse, sparse_payoff_layout, pairloom_sparse.'}
    if isempty(strfind(help_text, line{1}))
      error('test_pairloom:help', 'help pairloom lacks "%s":\n%s', line{1}, help_text);
    end
  end
end

function check_results()
  z = '0000000000000000';
  one = '3ff0000000000000';
  e0125 = '3fec3d6a24ed8222';  % exp(-0.125)
  e05 = '3fe368b2fc6f960a';    % exp(-0.5)
  e2 = '3fc152aaa3bf81cc';     % exp(-2)
  nan_hex = '7ff8000000000000';
  args = worked(0.5, 0);
  evalc('S = pairloom(args{:});');
  expect_bits(S, {z e0125 one; e0125 z e05; one e05 z}, 'worked example');
  args = worked(0.5, 1.5);
  evalc('S = pairloom(args{:});');
  expect_bits(S, {z z one; z z e05; one e05 z}, 'min_dist 1.5');
  % 2.3 and 2.9 both name scene sample 2.
  args = worked(0.5, 0);
  args{1} = [2.3 2.9 1; 1 3 2];
  evalc('S = pairloom(args{:});');
  expect_bits(S, {z z e0125; z z e2; e0125 e2 z}, 'fractional sample numbers');
  % Non-symmetric DS: matches 1 and 2 use DS(2,1); NaN min_dist filters nothing.
  args = worked(0.5, NaN);
  args{2}(2, 1) = NaN;
  evalc('S = pairloom(args{:});');
  expect_bits(S, {z nan_hex one; nan_hex z e05; one e05 z}, 'NaN distance');
  % A longer sigma and min_dist use their first elements.
  args = worked([0.5 9], [1.5; -1]);
  evalc('S = pairloom(args{:});');
  expect_bits(S, {z z one; z z e05; one e05 z}, 'vector parameters');
  % No output requested: S still goes to ans.
  args = worked(0.5, 0);
  evalc('pairloom(args{:}); S = ans;');
  expect_bits(S, {z e0125 one; e0125 z e05; one e05 z}, 'ans');
  % An empty match list gives an empty S.
  args{1} = zeros(2, 0);
  evalc('S = pairloom(args{:});');
  expect_bits(S, zeros(0, 0), 'empty match list');
  % Descriptors of any class count only by their size.
  args = worked(0.5, 0);
  args{5} = int8(ones(2, 3));
  args{6} = {1, 2, 3; 4, 5, 6};
  evalc('S = pairloom(args{:});');
  expect_bits(S, {z e0125 one; e0125 z e05; one e05 z}, 'descriptors of other classes');
end

function check_report()
  tail = @(variance, min_dist) sprintf('Variance: %s\nMinimum distance among matches: %s\n', variance, min_dist);
  cases = {0.5, 0, tail('2.50e-01', '0.000'); ...
           0.1, 1.5, tail('1.00e-02', '1.500'); ...
           -2, -0.25, tail('4.00e+00', '-0.250')};
  for k = 1:rows(cases)
    args = worked(cases{k, 1}, cases{k, 2});
    text = evalc('S = pairloom(args{:});');
    expected = [head(3, 3, 3, 2) cases{k, 3}];
    if ~strcmp(text, expected)
      error('test_pairloom:report', 'report for sigma %g:\n%s\nexpected:\n%s', cases{k, 1}, text, expected);
    end
  end
end

% Calls pairloom with args and checks the error and the lines printed first.
% Octave puts the plug-in's name before the message it gives.
function expect_failure(args, nout, id, message, printed)
  message = ['pairloom: ' message];
  text = evalc('call_pairloom(args, nout, id, message);');
  if ~strcmp(text, printed)
    error('test_pairloom:printed', 'before "%s" printed:\n%s\nexpected:\n%s', message, text, printed);
  end
end

function call_pairloom(args, nout, id, message)
  if nout == 2
    expect_error(@() two_outputs(args), id, message);
  else
    expect_error(@() pairloom(args{:}), id, message);
  end
end

function two_outputs(args)
  [a, b] = pairloom(args{:});
end

function check_shape_messages()
  usage = 'Usage: S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist).';
  transpose = 'It seems like you only have two candidate matches. Please try to transpose the input matrix';
  square = 'The input distance matrices must be square.';
  args = worked(0.5, 0);
  expect_failure(args(1:6), 1, 'pairloom:usage', usage, '');
  expect_failure([args {0}], 1, 'pairloom:usage', usage, '');
  expect_failure(args, 2, 'pairloom:usage', usage, '');
  bad = args; bad{1} = [1 1; 2 2; 3 3];
  expect_failure(bad, 1, 'pairloom:matchRows', transpose, '');
  bad = args; bad{5} = zeros(16, 3); bad{6} = zeros(8, 3);
  expect_failure(bad, 1, 'pairloom:descriptorDims', 'The input descriptors must have the same dimensionality.', ...
                 head(3, 3, 3, 16));
  bad = args; bad{2} = zeros(5, 6); bad{5} = zeros(2, 6);
  expect_failure(bad, 1, 'pairloom:sceneDescriptors', 'Please provide a descriptor for each scene point.', ...
                 head(3, 5, 3, 2));
  bad{5} = zeros(2, 5);
  expect_failure(bad, 1, 'pairloom:notSquare', square, head(3, 5, 3, 2));
  bad = args; bad{6} = zeros(2, 4);
  expect_failure(bad, 1, 'pairloom:modelDescriptors', 'Please provide a descriptor for each model point.', ...
                 head(3, 3, 3, 2));
  bad = args; bad{3} = zeros(3, 2);
  expect_failure(bad, 1, 'pairloom:notSquare', square, head(3, 3, 3, 2));
end
