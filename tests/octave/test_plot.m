function test_plot()
  % TEST_PLOT  tavrin_plot's own tests (its %!test and %!error blocks: the
  % panels and handles for 2-D and 3-D points, a printed PNG, the line
  % budget, bad calls) and its help.
  [passed, total] = test('tavrin_plot', 'quiet');
  if total == 0 || passed ~= total
    error('test_plot:embedded', 'tavrin_plot: %d of %d of its own tests passed', passed, total);
  end
  text = get_help_text('tavrin_plot');
  for word = {'result', 'P', 'Q', 'candidate_matches', 'Parent', 'MaxLines', 'Title', 'Correct', 'View', ...
              'Example', 'See also'}
    assert(~isempty(regexp(text, ['\<' word{1} '\>'], 'once')), ['tavrin_plot: help does not name ' word{1}]);
  end
  printf('test_plot: %d tests passed\n', passed);
end
