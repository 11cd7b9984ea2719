function test_help()
  % Each function's help names every argument and output, shows an
  % example, and comes from the file beside the plug-in.
  names = struct( ...
    'pairloom', {{'candidate_matches', 'DS', 'DM', 'sigma', 'Sdescr', 'Mdescr', 'min_dist', 'S'}}, ...
    'tavrin', {{'A', 'X', 'TOLL', 'MAX_ITERS', 'ITERS', 'ERR', 'POP'}}, ...
    'tavrin_sparse', {{'A_rows', 'A_cols', 'A_vals', 'A_cols_lookup', 'size', 'init_idx', 'toll', ...
                       'max_iters', 'iters', 'err', 'x', 'energy'}}, ...
    'sparse_payoff_layout', {{'S', 'threshold', 'A_rows', 'A_cols', 'A_vals', 'A_cols_lookup'}});
  for f = fieldnames(names)'
    name = f{1};
    text = get_help_text(name);
    assert(~isempty(strfind(text, upper(name))), [name ': no title line']);
    assert(~isempty(regexpi(text, 'example')), [name ': no example']);
    assert(~isempty(regexpi(text, 'see also')), [name ': no see also']);
    for arg = names.(name)
      assert(~isempty(regexp(text, ['\<' arg{1} '\>'], 'once')), [name ': help does not name ' arg{1}]);
    end
  end
end
