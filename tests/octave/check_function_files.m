function check_function_files(suite, names)
  % CHECK_FUNCTION_FILES  For each field NAME of names: the tests inside
  % NAME's function file all pass, and its help has a title line, an
  % example, a see-also line and every word listed in names.(NAME) (its
  % arguments, options, outputs, error identifiers). Errors name the suite.
  for f = fieldnames(names)'
    name = f{1};
    [passed, total] = test(name, 'quiet');
    if total == 0 || passed ~= total
      error([suite ':embedded'], '%s: %d of %d of its own tests passed', name, passed, total);
    end
    text = get_help_text(name);
    assert(strncmp(strtrim(text), upper(name), numel(name)), [name ': no title line']);
    assert(~isempty(regexpi(text, 'example')), [name ': no example']);
    assert(~isempty(regexpi(text, 'see also')), [name ': no see also']);
    for arg = names.(name)
      assert(~isempty(regexp(text, ['\<' arg{1} '\>'], 'once')), [name ': help does not name ' arg{1}]);
    end
  end
end
