function expect_bits(actual, expected, what)
  % EXPECT_BITS  Fails unless ACTUAL has the size of EXPECTED and the same
  % bit pattern in every element (num2hex), so -0, +0 and NaN are told apart.
  % EXPECTED may be a double array or a cell array of num2hex strings.
  if nargin < 3, what = 'value'; end
  if iscell(expected)
    expected_hex = char(expected(:));
    expected_size = size(expected);
  else
    expected_hex = num2hex(expected(:));
    expected_size = size(expected);
  end
  if ~isequal(size(actual), expected_size)
    error('expect_bits:size', '%s: size %s, expected %s', what, mat2str(size(actual)), mat2str(expected_size));
  end
  if isempty(actual), return; end
  got = num2hex(actual(:));
  bad = find(any(got ~= expected_hex, 2), 1);
  if ~isempty(bad)
    error('expect_bits:value', '%s: element %d is %s (%.17g), expected %s', what, bad, ...
          got(bad, :), actual(bad), expected_hex(bad, :));
  end
end
