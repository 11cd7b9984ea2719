function test_pairloom()
  % TEST_PAIRLOOM  pairloom in the real host: results bit for bit, the
  % report, messages and identifiers, and rejected arguments.
  check_resolution();
  check_results();
  check_report();
  check_shape_messages();
  check_class_messages();
  check_sample_messages();
  check_bad_arguments_never_crash();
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
              'See also tavrin, tavrin_sparse, sparse_payoff_layout.'}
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

function check_class_messages()
  args = worked(0.5, 0);
  cases = {1, int32([1 2 3; 1 2 3]), 'pairloom:invalidMatches', 'candidate_matches must be a real, full double matrix.'; ...
           1, single([1 2 3; 1 2 3]), 'pairloom:invalidMatches', 'candidate_matches must be a real, full double matrix.'; ...
           1, sparse([1 2 3; 1 2 3]), 'pairloom:invalidMatches', 'candidate_matches must be a real, full double matrix.'; ...
           2, args{2} + 1i, 'pairloom:invalidDS', 'DS must be a real, full double matrix.'; ...
           2, sparse(args{2}), 'pairloom:invalidDS', 'DS must be a real, full double matrix.'; ...
           3, true(3), 'pairloom:invalidDM', 'DM must be a real, full double matrix.'; ...
           3, {1 2 3; 4 5 6; 7 8 9}, 'pairloom:invalidDM', 'DM must be a real, full double matrix.'; ...
           4, [], 'pairloom:invalidSigma', 'sigma must be a non-empty real double.'; ...
           4, '1', 'pairloom:invalidSigma', 'sigma must be a non-empty real double.'; ...
           7, zeros(1, 0), 'pairloom:invalidMinDist', 'min_dist must be a non-empty real double.'; ...
           7, int8(0), 'pairloom:invalidMinDist', 'min_dist must be a non-empty real double.'};
  for k = 1:rows(cases)
    bad = args;
    bad{cases{k, 1}} = cases{k, 2};
    expect_failure(bad, 1, cases{k, 3}, cases{k, 4}, head(3, 3, 3, 2));
  end
end

function check_sample_messages()
  args = worked(0.5, 0);
  cases = {[1 2 7; 1 2 3], 'pairloom:sceneSample', ...
           'Match 3 names scene sample 7, but the scene has 3 samples (valid: 1 to 3).'; ...
           [0.5; 1], 'pairloom:sceneSample', 'Match 1 names scene sample 0.5, but the scene has 3 samples (valid: 1 to 3).'; ...
           [1 NaN; 1 1], 'pairloom:sceneSample', 'Match 2 names scene sample NaN, but the scene has 3 samples (valid: 1 to 3).'; ...
           [3.9; 4], 'pairloom:modelSample', 'Match 1 names model sample 4, but the model has 3 samples (valid: 1 to 3).'; ...
           [1 2; 1 -Inf], 'pairloom:modelSample', 'Match 2 names model sample -Inf, but the model has 3 samples (valid: 1 to 3).'};
  for k = 1:rows(cases)
    bad = args;
    bad{1} = cases{k, 1};
    expect_failure(bad, 1, cases{k, 2}, cases{k, 3}, head(columns(cases{k, 1}), 3, 3, 2));
  end
end

function check_bad_arguments_never_crash()
  % Every argument replaced by values of other classes and shapes: each call
  % either succeeds or ends in an error, and the host keeps running.
  args = worked(0.5, 0);
  others = {[], int32(1), single(2), 1 + 2i, sparse(1), true, 'x', {}, struct('a', 1), ...
            zeros(2, 0), zeros(0, 3), NaN(2, 3), Inf(3, 3), -ones(2, 3), 1e300 * ones(2, 3)};
  for position = 1:7
    for k = 1:numel(others)
      bad = args;
      bad{position} = others{k};
      try
        evalc('pairloom(bad{:});');
      catch err
        if isempty(regexp(err.identifier, '^pairloom:', 'once'))
          error('test_pairloom:crash', 'argument %d, case %d: unexpected error %s (%s)', position, k, ...
                err.identifier, err.message);
        end
      end
    end
  end
  % Still working afterwards.
  evalc('S = pairloom(args{:});');
  expect_bits(S(1, 3), 1, 'after bad calls');
end
