function test_mesh()
  % TEST_MESH  The mesh entries: the tests inside each function file, and
  % their help naming every argument, option, output and error.
  names = struct( ...
    'tavrin_geodesics', {{'V', 'F', 'sources', 'D', 'degenerateFace', 'nonManifoldEdge', 'severalComponents', ...
                          'nonFiniteVertex', 'sourceOutOfRange', 'unreferencedVertex'}}, ...
    'tavrin_samples', {{'V', 'F', 'k', 'samples', 'D', 'invalidK'}}, ...
    'tavrin_signatures', {{'V', 'F', 'Kind', 'Eigenpairs', 'Scales', 'S', 'values', 'vectors', 'mass', ...
                           'invalidKind', 'invalidEigenpairs', 'invalidScales', 'noConvergence'}});
  for f = fieldnames(names)'
    name = f{1};
    [passed, total] = test(name, 'quiet');
    if total == 0 || passed ~= total
      error('test_mesh:embedded', '%s: %d of %d of its own tests passed', name, passed, total);
    end
    text = get_help_text(name);
    assert(strncmp(strtrim(text), upper(name), numel(name)), [name ': no title line']);
    assert(~isempty(regexpi(text, 'example')), [name ': no example']);
    assert(~isempty(regexpi(text, 'see also')), [name ': no see also']);
    for arg = names.(name)
      assert(~isempty(regexp(text, ['\<' arg{1} '\>'], 'once')), [name ': help does not name ' arg{1}]);
    end
  end
  printf('test_mesh: %d functions\n', numel(fieldnames(names)));
end
