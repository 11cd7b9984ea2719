function sweep_bad_calls(mode)
  % SWEEP_BAD_CALLS  Several hundred malformed calls to each plug-in (and
  % a few dozen to sparse_payoff_layout, the function file over one): wrong
  % argument and output counts, classes, shapes, empty and non-finite
  % scalars, huge and negative sizes, out-of-range sample numbers and
  % indices, malformed layouts. Every call must end either with an error
  % whose identifier is the function's ("name:...") and whose message is
  % not empty, or with outputs of the right classes and shapes; where a table
  % names the outcome (an identifier, or 'ok'), it must be that one, with
  % the message that identifier always has, or the one the table names. The
  % arguments must be unchanged afterwards, bit for bit, and Octave alive.
  %
  % sweep_bad_calls('light') runs every fourth call, for valgrind.
  if nargin < 1, mode = 'full'; end
  % The plug-ins' warnings (tested in test_warnings) would only add lines
  % to the captured reports here.
  warning('off', 'all', 'local');
  step = 1;
  if strcmp(mode, 'light'), step = 4; end
  names = {'pairloom', 'pairloom_sparse', 'dense_payoff_layout', 'sparse_payoff_layout', 'tavrin', ...
           'tavrin_sparse', 'tavrin_distances', 'tavrin_match', 'tavrin_candidates', 'tavrin_groups'};
  tables = {pairloom_cases(), pairloom_sparse_cases(), dense_payoff_layout_cases(), ...
            sparse_payoff_layout_cases(), tavrin_cases(), tavrin_sparse_cases(), tavrin_distances_cases(), ...
            tavrin_match_cases(), tavrin_candidates_cases(), tavrin_groups_cases()};
  % The file reader.
  names{end + 1} = 'tavrin_read';
  tables{end + 1} = tavrin_read_cases();
  names(end + 1:end + 2) = {'tavrin_features', 'tavrin_downsample'};
  tables(end + 1:end + 2) = {tavrin_features_cases(), tavrin_downsample_cases()};
  % The mesh entries.
  names(end + 1:end + 3) = {'tavrin_geodesics', 'tavrin_samples', 'tavrin_signatures'};
  tables(end + 1:end + 3) = {mesh_cases('tavrin_geodesics'), mesh_cases('tavrin_samples'), ...
                             mesh_cases('tavrin_signatures')};
  % The correspondence between meshes and its error.
  names(end + 1:end + 2) = {'tavrin_correspond', 'tavrin_map_error'};
  tables(end + 1:end + 2) = {tavrin_correspond_cases(), tavrin_map_error_cases()};
  % The figure's function file: calls that its checks refuse before
  % anything is drawn.
  names{end + 1} = 'tavrin_plot';
  tables{end + 1} = tavrin_plot_cases();
  for p = 1:numel(names)
    cases = tables{p}(1:step:end);
    failed = 0;
    for k = 1:numel(cases)
      failed = failed + run_case(names{p}, cases{k});
    end
    printf('sweep_bad_calls: %s: %d calls, %d ended with an error, %d with outputs\n', ...
           names{p}, numel(cases), failed, numel(cases) - failed);
  end
  % The file reader's files, and none made by a call.
  folder = tavrin_read_folder();
  if exist(fullfile(folder, 'ran'), 'file'), error('sweep:ran', 'tavrin_read ran a command'); end
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
end

% --- running one call ------------------------------------------------------

function failed = run_case(name, c)
  % Runs c.args through NAME with c.nout outputs and checks the outcome.
  % Returns true when the call ended with an error.
  before = cellfun(@fingerprint, c.args, 'UniformOutput', false);
  outputs = cell(1, c.nout);
  args = c.args;
  failed = false;
  console = '';
  % A call may run with TAVRIN_THREADS set (c.threads).
  threads = getenv('TAVRIN_THREADS');
  if isfield(c, 'threads'), setenv('TAVRIN_THREADS', c.threads); end
  try
    if c.nout == 0
      console = evalc('feval(name, args{:});');
    else
      console = evalc('[outputs{1:c.nout}] = feval(name, args{:});');
    end
  catch err
    failed = true;
  end
  setenv('TAVRIN_THREADS', threads);
  what = sprintf('%s, %s', name, c.label);
  after = cellfun(@fingerprint, c.args, 'UniformOutput', false);
  if ~isequal(before, after)
    error('sweep:changed', '%s: an argument changed', what);
  end
  if failed
    prefix = [name ':'];
    % Octave puts a plug-in's name before the message it gives; a function
    % file's messages stand alone.
    lead = [name ': '];
    if exist(name) == 2, lead = ''; end
    led = isempty(lead) || strncmp(err.message, lead, numel(lead));
    if isempty(err.message) || ~strncmp(err.identifier, prefix, numel(prefix)) || ~led ...
       || numel(err.message) <= numel(lead)
      error('sweep:unclear', '%s: unclear error "%s" (%s)', what, err.message, err.identifier);
    end
    if strcmp(c.expect, 'ok')
      error('sweep:failed', '%s: expected outputs, got "%s"', what, err.message);
    elseif ~isempty(c.expect) && ~strcmp(err.identifier, c.expect)
      error('sweep:wrongId', '%s: expected %s, got %s (%s)', what, c.expect, err.identifier, err.message);
    end
    message = c.message;
    if isempty(message), message = fixed_message(c.expect); end
    if ~isempty(message) && ~strcmp(err.message, [lead message])
      error('sweep:wrongMessage', '%s: expected "%s%s", got "%s"', what, lead, message, err.message);
    end
  else
    if ~isempty(c.expect) && ~strcmp(c.expect, 'ok')
      error('sweep:noError', '%s: expected %s, but the call returned', what, c.expect);
    end
    check_outputs(name, what, c, outputs, console);
  end
end

function check_outputs(name, what, c, outputs, console)
  % Outputs of an accepted call: real double arrays of the documented shapes.
  if any(strcmp(name, {'pairloom_sparse', 'dense_payoff_layout', 'sparse_payoff_layout'}))
    check_layout_outputs(what, c, outputs, console);
    return;
  end
  if strcmp(name, 'tavrin_groups')
    if ~isempty(outputs) && ~(isstruct(outputs{1}) && all(isfield(outputs{1}, {'matches', 'pop', 'payoff'})))
      error('sweep:output', '%s: the groups are not the documented struct array', what);
    end
    return;
  end
  if strcmp(name, 'tavrin_correspond')
    if ~isempty(outputs)
      r = outputs{1};
      if ~isstruct(r) || ~any(strcmp(r.status, {'ok', 'weak', 'none'}))
        error('sweep:output', '%s: no result struct with a status', what);
      end
      if ~strcmp(r.status, 'none') && ~isequal(size(r.map), [size(c.args{3}, 1) 1])
        error('sweep:output', '%s: map is not nVM-by-1', what);
      end
    end
    return;
  end
  if strcmp(name, 'tavrin_match')
    fields = {'selected', 'matches', 'groups', 'R', 't', 'transform', 'residuals', 'gathered', 'fitness', ...
              'inlier_rmse', 'inlier_distance', 'selected_share', 'refined', 'R_before', 't_before', 'fitness_before', ...
              'inlier_rmse_before', 'rivals', 'status', 'message', 'duplicates', 'params', 'timings'};
    alone = [fields, {'candidates', 'keypoints'}];
    if ~isempty(outputs) && ~(isstruct(outputs{1}) && (isequal(fieldnames(outputs{1})', fields) || ...
                                                        isequal(fieldnames(outputs{1})', alone)))
      error('sweep:output', '%s: the result is not the documented struct', what);
    end
    return;
  end
  for k = 1:numel(outputs)
    o = outputs{k};
    if ~isa(o, 'double') || ~isreal(o) || issparse(o)
      error('sweep:output', '%s: output %d is not a real full double', what, k);
    end
  end
  switch name
    case 'tavrin_read'
      for k = 1:numel(outputs)
        if columns(outputs{k}) ~= 3 || (k == 3 && ~any(rows(outputs{3}) == [0 rows(outputs{1})]))
          error('sweep:output', '%s: output %d is not n-by-3', what, k);
        end
      end
    case 'tavrin_features'
      n = size(c.args{1}, 1);
      if ~isempty(outputs) && size(outputs{1}, 1) ~= 33
        error('sweep:output', '%s: F is not 33-by-nk', what);
      end
      if numel(outputs) == 2 && ~isequal(size(outputs{2}), [n 3])
        error('sweep:output', '%s: N is not %d-by-3', what, n);
      end
    case 'tavrin_map_error'
      if ~isempty(outputs) && ~isequal(size(outputs{1}), [numel(c.args{3}) 1])
        error('sweep:output', '%s: e is not numel(map)-by-1', what);
      end
    case 'tavrin_downsample'
      [n, d] = size(c.args{1});
      if ~isempty(outputs) && size(outputs{1}, 2) ~= d
        error('sweep:output', '%s: K has not %d columns', what, d);
      end
      if numel(outputs) >= 2 && ~isequal(size(outputs{2}), [n 1])
        error('sweep:output', '%s: owner is not %d-by-1', what, n);
      end
      if numel(outputs) == 3 && ~isequal(size(outputs{3}), [size(outputs{1}, 1) 1])
        error('sweep:output', '%s: nearest is not m-by-1', what);
      end
    case {'tavrin_geodesics', 'tavrin_samples', 'tavrin_signatures'}
      check_mesh_outputs(name, what, c, outputs);
    case 'tavrin_candidates'
      if ~isempty(outputs) && size(outputs{1}, 1) ~= 2
        error('sweep:output', '%s: the list is not 2-by-K', what);
      end
      if numel(outputs) == 2 && ~isequal(size(outputs{2}), [1 size(outputs{1}, 2)])
        error('sweep:output', '%s: dist is not 1-by-K', what);
      end
    case 'pairloom'
      N = size(c.args{1}, 2) * prod(size(c.args{1})(3:end));
      if numel(strfind(console, sprintf('\n'))) ~= 6
        error('sweep:report', '%s: the report has not six lines', what);
      end
      if c.nout == 1
        S = outputs{1};
        if ~isequal(size(S), [N N]) || ~isequal(num2hex(S), num2hex(S.')) || any(num2hex(diag(S))(:) ~= '0')
          error('sweep:output', '%s: S is not %dx%d, symmetric with a +0 diagonal', what, N, N);
        end
      end
    case {'tavrin', 'tavrin_sparse'}
      for k = [1 2 4]
        if k <= numel(outputs) && ~isequal(size(outputs{k}), [1 1])
          error('sweep:output', '%s: output %d is not a scalar', what, k);
        end
      end
      if numel(outputs) >= 3
        if strcmp(name, 'tavrin')
          % n is the column count of x, narrowed to its low 32 bits.
          n = mod(size(c.args{2}, 2) * prod(size(c.args{2})(3:end)), 2^32);
        else
          n = fix(c.args{5}(1));
        end
        if ~isequal(size(outputs{3}), [1 n]) || any(outputs{3} < 0)
          error('sweep:output', '%s: the population is not 1x%d with no negative share', what, n);
        end
      end
  end
end

function check_layout_outputs(what, c, outputs, console)
  % The layout builders print nothing and give int32
  % rows, columns and lookup and double values, 1-by-nnz and 1-by-N (the
  % columns of the match list or of S), with every index in range and the
  % lookup non-decreasing (columns in order).
  if ~isempty(console)
    error('sweep:printed', '%s: printed "%s"', what, console);
  end
  N = size(c.args{1}, 2) * prod(size(c.args{1})(3:end));
  classes = {'int32', 'int32', 'double', 'int32'};
  for k = 1:numel(outputs)
    o = outputs{k};
    if ~isa(o, classes{k}) || ~isreal(o) || issparse(o) || rows(o) ~= 1
      error('sweep:output', '%s: output %d is not a real 1-by-n %s row', what, k, classes{k});
    end
  end
  if numel(outputs) >= 4
    l = outputs{4};
    if columns(l) ~= N || any(diff(double(l)) < 0) || any(l < 0)
      error('sweep:output', '%s: A_cols_lookup is not 1-by-%d and non-decreasing', what, N);
    end
  end
  if numel(outputs) >= 2 && (any(outputs{1} < 0 | outputs{1} >= N) || any(diff(double(outputs{2})) < 0))
    error('sweep:output', '%s: rows out of range or columns out of order', what);
  end
end

function f = fingerprint(a)
  % A copy of everything the caller could see change in A, as new arrays:
  % class, size, storage, and the bits of every element.
  f = {class(a), size(a), issparse(a), isreal(a)};
  if iscell(a)
    f{end + 1} = cellfun(@fingerprint, a, 'UniformOutput', false);
  elseif isstruct(a)
    f{end + 1} = fieldnames(a);
    f{end + 1} = cellfun(@fingerprint, struct2cell(a), 'UniformOutput', false);
  elseif isa(a, 'function_handle')
    f{end + 1} = func2str(a);
  elseif issparse(a)
    [i, j, v] = find(a);
    f(end + 1:end + 3) = {i, j, bits(v)};
  elseif isnumeric(a) || islogical(a) || ischar(a)
    f{end + 1} = bits(a);
  end
end

function b = bits(a)
  a = a(:);
  if islogical(a) || ischar(a)
    b = double(a);
  elseif isreal(a)
    b = typecast(full(a), 'uint8') + uint8(0);
  else
    b = [typecast(full(real(a)), 'uint8'); typecast(full(imag(a)), 'uint8')];
  end
end

% --- building tables -------------------------------------------------------

function c = call(label, nout, args, expect, message)
  % One call: its label, output count, arguments, the expected identifier
  % ('ok' for outputs, '' for any clear outcome) and, where the identifier
  % has more than one message, the expected one.
  if nargin < 5, message = ''; end
  c = struct('label', label, 'nout', nout, 'expect', expect, 'message', message);
  c.args = args;  % a cell array: kept as one field, not spread into a struct array
end

function message = fixed_message(id)
  % The message of an identifier that always has the same one ('' if none).
  persistent messages
  if isempty(messages)
    class_msg = @(name, what) sprintf('%s must be a real, full double %s.', name, what);
    scalar_msg = @(name) sprintf('%s must be a non-empty real double.', name);
    int32_msg = @(name) sprintf('%s must be a real int32 array.', name);
    messages = struct( ...
      'pairloom_usage', 'Usage: S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist).', ...
      'pairloom_matchRows', ['It seems like you only have two candidate matches. ' ...
                             'Please try to transpose the input matrix'], ...
      'pairloom_descriptorDims', 'The input descriptors must have the same dimensionality.', ...
      'pairloom_sceneDescriptors', 'Please provide a descriptor for each scene point.', ...
      'pairloom_modelDescriptors', 'Please provide a descriptor for each model point.', ...
      'pairloom_notSquare', 'The input distance matrices must be square.', ...
      'pairloom_invalidMatches', class_msg('candidate_matches', 'matrix'), ...
      'pairloom_invalidDS', class_msg('DS', 'matrix'), ...
      'pairloom_invalidDM', class_msg('DM', 'matrix'), ...
      'pairloom_invalidSigma', scalar_msg('sigma'), ...
      'pairloom_invalidMinDist', scalar_msg('min_dist'), ...
      'pairloom_sparse_usage', ['Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = pairloom_sparse(' ...
                                'candidate_matches, DS, DM, sigma, min_dist, threshold, max_dist).'], ...
      'pairloom_sparse_matchRows', ['It seems like you only have two candidate matches. ' ...
                                    'Please try to transpose the input matrix'], ...
      'pairloom_sparse_notSquare', 'The input distance matrices must be square.', ...
      'pairloom_sparse_invalidMatches', class_msg('candidate_matches', 'matrix'), ...
      'pairloom_sparse_invalidDS', class_msg('DS', 'matrix'), ...
      'pairloom_sparse_invalidDM', class_msg('DM', 'matrix'), ...
      'pairloom_sparse_invalidSigma', scalar_msg('sigma'), ...
      'pairloom_sparse_invalidMinDist', scalar_msg('min_dist'), ...
      'pairloom_sparse_invalidThreshold', 'threshold must be a real, non-negative, non-NaN double scalar.', ...
      'pairloom_sparse_invalidMaxDist', 'max_dist must be a real double scalar.', ...
      'pairloom_sparse_tooLarge', 'candidate_matches, DS and DM must each have fewer than 2^31 columns and rows.', ...
      'dense_payoff_layout_usage', ['Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = ' ...
                                    'dense_payoff_layout(S, threshold).'], ...
      'dense_payoff_layout_invalidS', 'S must be a real double matrix, full or sparse.', ...
      'dense_payoff_layout_notSquare', 'S must be a square matrix.', ...
      'dense_payoff_layout_invalidThreshold', 'threshold must be a real, non-negative, non-NaN double scalar.', ...
      'dense_payoff_layout_malformedS', '', ...
      'sparse_payoff_layout_usage', ['Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = ' ...
                                     'sparse_payoff_layout(S, threshold).'], ...
      'sparse_payoff_layout_notMatrix', 'S must be a 2-D matrix.', ...
      'sparse_payoff_layout_notNumeric', 'S must be a numeric matrix.', ...
      'sparse_payoff_layout_notReal', 'S must be a real matrix.', ...
      'sparse_payoff_layout_notSquare', 'S must be a square matrix.', ...
      'tavrin_usage', 'Usage: [iters err pop] = tavrin(A, x, toll, max_iters).', ...
      'tavrin_tooManyOutputs', 'Too many output arguments.', ...
      'tavrin_invalidA', class_msg('A', 'matrix'), ...
      'tavrin_shortA', 'A must hold at least n*n elements, where n is the number of columns of x.', ...
      'tavrin_invalidToll', scalar_msg('toll'), ...
      'tavrin_invalidMaxIters', scalar_msg('max_iters'), ...
      'tavrin_distances_usage', 'Usage: D = tavrin_distances(P) or D = tavrin_distances(P, Q).', ...
      'tavrin_distances_invalidP', ['P must be a real, full double matrix, one point per row (the points of ' ...
                                    'tavrin_distances).'], ...
      'tavrin_sparse_usage', ['Usage: [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, ' ...
                              'A_cols_lookup, size, init_idx, toll, max_iters).'], ...
      'tavrin_sparse_tooManyOutputs', 'Too many output arguments.', ...
      'tavrin_sparse_invalidCols', int32_msg('A_cols'), ...
      'tavrin_sparse_invalidVals', class_msg('A_vals', 'array'), ...
      'tavrin_sparse_invalidLookup', int32_msg('A_cols_lookup'), ...
      'tavrin_sparse_invalidToll', scalar_msg('toll'), ...
      'tavrin_sparse_invalidMaxIters', scalar_msg('max_iters'), ...
      'tavrin_sparse_shortCols', 'A_cols must hold at least nnz elements, where nnz is the larger dimension of A_rows.', ...
      'tavrin_sparse_shortVals', 'A_vals must hold at least nnz elements, where nnz is the larger dimension of A_rows.', ...
      'tavrin_sparse_shortLookup', 'A_cols_lookup must hold at least size elements.', ...
      'tavrin_sparse_rowOutOfRange', 'A_rows must hold row indices between 0 and size-1.', ...
      'tavrin_sparse_colOutOfRange', 'A_cols must hold column indices between 0 and size-1.', ...
      'tavrin_sparse_negativeLookup', 'A_cols_lookup must hold non-negative positions.', ...
      'tavrin_sparse_ungroupedEntries', ['The entries of each column must form one run of positions ' ...
                                         'that starts at its A_cols_lookup value.'], ...
      'tavrin_candidates_invalidK', 'k must be a positive whole number.');
  end
  key = strrep(id, ':', '_');
  message = '';
  if ~isempty(id) && isfield(messages, key)
    message = messages.(key);
  end
end

function args = with(args, k, value)
  args{k} = value;
end

function vals = bad_classes(x)
  % x in classes the entries do not take, each keeping x's shape; with a
  % label for each.
  vals = {'int32', int32(x); 'single', single(x); 'logical', logical(x ~= 0); 'char', char(x + 48); ...
          'complex', complex(x, 1); 'sparse', sparse(x); 'cell', num2cell(x); 'int8', int8(x); ...
          'uint64', uint64(abs(x)); 'struct', repmat(struct('v', 1), size(x))};
end

function vals = bad_scalars()
  % Scalars the entries do not take: other classes, and empty doubles.
  vals = {'int32', int32(1); 'single', single(1); 'logical', true; 'char', '1'; 'complex', 1 + 2i; ...
          'sparse', sparse(1); 'cell', {1}; 'struct', struct('v', 1); 'handle', @sin; ...
          '[]', []; '1x0', zeros(1, 0); '0x3', zeros(0, 3); 'uint8', uint8(1); 'int8', int8(0)};
end

function label = num_label(v)
  if ndims(v) > 2
    label = sprintf('%s array', mat2str(size(v)));
  else
    label = mat2str(v, 17);
  end
end

% --- pairloom --------------------------------------------------------------

function cases = pairloom_cases()
  m = [1 2 3; 1 2 3];
  DS = [0 1 2; 1 0 4; 2 4 0];
  DM = [0 1.5 2; 1.5 0 3; 2 3 0];
  good = {m, DS, DM, 0.5, zeros(2, 3), zeros(2, 3), 0};
  cases = {};
  % Counts.
  for nargs = [0:6 8:10]
    args = [good, num2cell(1:max(0, nargs - 7))];
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, args(1:nargs), 'pairloom:usage');
  end
  for nout = 2:4
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'pairloom:usage');
  end
  cases{end + 1} = call('no output', 0, good, 'ok');
  cases{end + 1} = call('one output', 1, good, 'ok');
  % Classes of the arrays whose data are read; the descriptors take any.
  ids = {'pairloom:invalidMatches', 'pairloom:invalidDS', 'pairloom:invalidDM'};
  for k = 1:3
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      % Text in the candidates' place reads as an option name.
      expect = ids{k};
      if k == 4 && strcmp(bad{b, 1}, 'char'), expect = 'tavrin_plot:usage'; end
      cases{end + 1} = call(sprintf('%s argument %d', bad{b, 1}, k), 1, with(good, k, bad{b, 2}), expect);
    end
  end
  for k = [5 6]
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      cases{end + 1} = call(sprintf('%s descriptors %d', bad{b, 1}, k), 1, with(good, k, bad{b, 2}), 'ok');
    end
  end
  scalar_ids = {4, 'pairloom:invalidSigma'; 7, 'pairloom:invalidMinDist'};
  for s = 1:2
    bad = bad_scalars();
    for b = 1:rows(bad)
      cases{end + 1} = call(sprintf('%s scalar %d', bad{b, 1}, scalar_ids{s, 1}), 1, ...
                            with(good, scalar_ids{s, 1}, bad{b, 2}), scalar_ids{s, 2});
    end
    % Any double value is taken, and only the first element of a longer array.
    for v = {NaN, Inf, -Inf, -2, 0, 1e300, realmin, [0.5 7], [1; 2], zeros(2, 2, 2)}
      cases{end + 1} = call(sprintf('value %s in %d', num_label(v{1}), scalar_ids{s, 1}), 1, ...
                            with(good, scalar_ids{s, 1}, v{1}), 'ok');
    end
  end
  % Shapes.
  shape_cases = {
    'transposed list', 1, m.', 'pairloom:matchRows';
    '1x6 list', 1, m(:).', 'pairloom:matchRows';
    '6x1 list', 1, m(:), 'pairloom:matchRows';
    '0x0 list', 1, [], 'pairloom:matchRows';
    '3x3 list', 1, [m; 1 1 1], 'pairloom:matchRows';
    '2x0 list', 1, zeros(2, 0), 'ok';
    '2x3x2 list', 1, cat(3, m, m), 'ok';
    '2x1 list', 1, [1; 1], 'ok';
    'DS 3x4', 2, [DS, [1; 1; 1]], 'pairloom:notSquare';
    'DS 4x3', 2, [DS; 1 1 1], 'pairloom:sceneDescriptors';
    'DM 3x2', 3, DM(:, 1:2), 'pairloom:notSquare';
    'DM 2x3', 3, DM(1:2, :), 'pairloom:modelDescriptors';
    'DS 3x1x3', 2, reshape(DS, 3, 1, 3), 'ok';
    'Sdescr 3x3', 5, zeros(3, 3), 'pairloom:descriptorDims';
    'Sdescr 2x4', 5, zeros(2, 4), 'pairloom:sceneDescriptors';
    'Mdescr 2x2', 6, zeros(2, 2), 'pairloom:modelDescriptors';
    'Mdescr 0x3', 6, zeros(0, 3), 'pairloom:descriptorDims';
    'Sdescr 2x3x1', 5, zeros(2, 3, 1), 'ok';
  };
  for s = 1:rows(shape_cases)
    cases{end + 1} = call(shape_cases{s, 1}, 1, with(good, shape_cases{s, 2}, shape_cases{s, 3}), shape_cases{s, 4});
  end
  % Sample numbers: each value in each row of the first and the last match.
  numbers = {0, 'bad'; -1, 'bad'; 4, 'bad'; 0.5, 'bad'; -0.5, 'bad'; 1 - eps, 'bad'; realmin, 'bad'; ...
             NaN, 'bad'; Inf, 'bad'; -Inf, 'bad'; 2^31, 'bad'; 2^31 - 1, 'bad'; -2^31, 'bad'; ...
             2^32 + 1, 'bad'; 1e300, 'bad'; -1e300, 'bad'; 3.99, 'ok'; 1.5, 'ok'; 3, 'ok'};
  for r = 1:2
    shape = {'scene', 'model'}{r};
    for col = [1 3]
      for v = 1:rows(numbers)
        bad = m;
        bad(r, col) = numbers{v, 1};
        expect = 'ok';
        if strcmp(numbers{v, 2}, 'bad'), expect = ['pairloom:' shape 'Sample']; end
        cases{end + 1} = call(sprintf('%s number %s in match %d', shape, num_label(numbers{v, 1}), col), 1, ...
                              with(good, 1, bad), expect);
      end
    end
  end
  % The message names the match, the shape, the number and the valid range.
  valid = 'but the %s has 3 samples (valid: 1 to 3).';
  messages = {
    [1 2 7; 1 2 3], 'pairloom:sceneSample', ['Match 3 names scene sample 7, ' sprintf(valid, 'scene')];
    [0.5; 1], 'pairloom:sceneSample', ['Match 1 names scene sample 0.5, ' sprintf(valid, 'scene')];
    [1 NaN; 1 1], 'pairloom:sceneSample', ['Match 2 names scene sample NaN, ' sprintf(valid, 'scene')];
    [3.9; 4], 'pairloom:modelSample', ['Match 1 names model sample 4, ' sprintf(valid, 'model')];
    [1 2; 1 -Inf], 'pairloom:modelSample', ['Match 2 names model sample -Inf, ' sprintf(valid, 'model')];
  };
  for k = 1:rows(messages)
    cases{end + 1} = call(sprintf('sample message %d', k), 1, with(good, 1, messages{k, 1}), messages{k, 2}, ...
                          messages{k, 3});
  end
  % No samples at all: fine without matches, an error with them.
  none = {zeros(2, 0), zeros(0, 0), zeros(0, 0), 1, zeros(2, 0), zeros(2, 0), 0};
  cases{end + 1} = call('no matches, no samples', 1, none, 'ok');
  cases{end + 1} = call('matches, no scene samples', 1, with(none, 1, [1; 1]), 'pairloom:sceneSample');
  cases{end + 1} = call('matches, no model samples', 1, ...
                        {[1; 1], 1, [], 1, zeros(2, 1), zeros(2, 0), 0}, 'pairloom:modelSample');
  % Huge sizes, as empty arrays (and a sparse one) that hold no data.
  huge = {
    'DS 0x2^32', {zeros(2, 0), zeros(0, 2^32), [], 1, zeros(2, 0), zeros(2, 0), 0}, 'pairloom:tooLarge';
    'DS 2^32x0', {zeros(2, 0), zeros(2^32, 0), [], 1, zeros(2, 0), zeros(2, 0), 0}, 'pairloom:tooLarge';
    'DM 0x2^33', {zeros(2, 0), [], zeros(0, 2^33), 1, zeros(2, 0), zeros(2, 0), 0}, 'pairloom:tooLarge';
    'DS 2^31x0', {zeros(2, 0), zeros(2^31, 0), [], 1, zeros(2, 0), zeros(2, 0), 0}, '';
    'list 0x2^31', {zeros(0, 2^31), [], [], 1, zeros(2, 0), zeros(2, 0), 0}, 'pairloom:matchRows';
    'list 2^32+2 x 0', {zeros(2^32 + 2, 0), [], [], 1, zeros(0, 0), zeros(0, 0), 0}, '';
    'sparse list 2^32+2 x 3', {sparse(2^32 + 2, 3), DS, DM, 1, zeros(2, 3), zeros(2, 3), 0}, 'pairloom:invalidMatches';
    'Sdescr 0x(2^32+3)', with(with(good, 5, zeros(0, 2^32 + 3)), 6, zeros(0, 3)), 'pairloom:sceneDescriptors';
    'Mdescr 0x(2^32+3)', with(with(good, 5, zeros(0, 3)), 6, zeros(0, 2^32 + 3)), 'pairloom:modelDescriptors';
    'Sdescr 2^32x3', with(good, 5, sparse(2^32, 3)), 'pairloom:descriptorDims';
  };
  for h = 1:rows(huge)
    cases{end + 1} = call(huge{h, 1}, 1, huge{h, 2}, huge{h, 3});
  end
  % Every argument replaced by values of other classes and shapes.
  others = {[], int32(1), single(2), 1 + 2i, sparse(1), true, 'x', {}, struct('a', 1), ...
            zeros(2, 0), zeros(0, 3), NaN(2, 3), Inf(3, 3), -ones(2, 3), 1e300 * ones(2, 3)};
  for position = 1:7
    for k = 1:numel(others)
      cases{end + 1} = call(sprintf('argument %d replaced by other %d', position, k), 1, ...
                            with(good, position, others{k}), '');
    end
  end
  % Non-finite distances are taken as they are.
  for v = {NaN, Inf, -Inf, -1}
    cases{end + 1} = call(sprintf('distance %s', num_label(v{1})), 1, with(good, 2, DS + v{1} * eye(3)(:, [2 3 1])), 'ok');
  end
  % Random match lists of 0 to 30 matches over 1 to 8 samples, with a few
  % sample numbers drawn outside the samples: the first bad number, scene
  % before model, names the error.
  state = rand('state');
  rand('state', 7);
  odd = [0 -1 0.5 NaN Inf -Inf 2^31 1e10 -2^31 - 1];
  for t = 1:150
    N = randi([0 30]); nS = randi(8); nM = randi(8);
    list = [randi(nS, 1, N) + 0.5 * (rand(1, N) < 0.3); randi(nM, 1, N)];
    for k = 1:randi([0 2])
      if N > 0
        q = randi(2 * N);
        if rand() < 0.5, list(q) = odd(randi(numel(odd))); else, list(q) = [nS nM](2 - mod(q, 2)) + randi(3); end
      end
    end
    expect = 'ok';
    for k = 1:N
      if ~(fix(list(1, k)) >= 1 && fix(list(1, k)) <= nS), expect = 'pairloom:sceneSample'; break; end
      if ~(fix(list(2, k)) >= 1 && fix(list(2, k)) <= nM), expect = 'pairloom:modelSample'; break; end
    end
    D = randi([0 3]);
    DSr = rand(nS); DMr = rand(nM);
    args = {list, DSr + DSr.', DMr + DMr.', rand(), zeros(D, nS), zeros(D, nM), 0.1 * rand()};
    cases{end + 1} = call(sprintf('random list %d', t), randi([0 1]), args, expect);
  end
  rand('state', state);
end

% --- pairloom_sparse -------------------------------------------------------

function cases = pairloom_sparse_cases()
  m = [1 2 3; 1 2 3];
  DS = [0 1 2; 1 0 4; 2 4 0];
  DM = [0 1.5 2; 1.5 0 3; 2 3 0];
  good = {m, DS, DM, 0.5, 0, 0.1, 3};
  cases = {};
  % Counts: five to seven arguments, up to four outputs.
  for nargs = [0:4 8:10]
    args = [good, num2cell(1:max(0, nargs - 7))];
    cases{end + 1} = call(sprintf('%d arguments', nargs), 4, args(1:nargs), 'pairloom_sparse:usage');
  end
  for nargs = 5:7
    cases{end + 1} = call(sprintf('%d arguments', nargs), 4, good(1:nargs), 'ok');
  end
  for nout = 5:6
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'pairloom_sparse:usage');
  end
  for nout = 0:4
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  % Classes of the arrays.
  ids = {'pairloom_sparse:invalidMatches', 'pairloom_sparse:invalidDS', 'pairloom_sparse:invalidDM'};
  for k = 1:3
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      cases{end + 1} = call(sprintf('%s argument %d', bad{b, 1}, k), 4, with(good, k, bad{b, 2}), ids{k});
    end
  end
  % Scalars: sigma and min_dist as pairloom takes them; threshold and
  % max_dist real double scalars, where an empty double means the default.
  scalar_ids = {4, 'pairloom_sparse:invalidSigma'; 5, 'pairloom_sparse:invalidMinDist'; ...
                6, 'pairloom_sparse:invalidThreshold'; 7, 'pairloom_sparse:invalidMaxDist'};
  for s = 1:rows(scalar_ids)
    bad = bad_scalars();
    for b = 1:rows(bad)
      expect = scalar_ids{s, 2};
      if scalar_ids{s, 1} >= 6 && any(strcmp(bad{b, 1}, {'[]', '1x0', '0x3'})), expect = 'ok'; end
      cases{end + 1} = call(sprintf('%s scalar %d', bad{b, 1}, scalar_ids{s, 1}), 4, ...
                            with(good, scalar_ids{s, 1}, bad{b, 2}), expect);
    end
  end
  values = {
    4, {NaN, Inf, -Inf, -2, 0, 1e300, [0.5 7], [1; 2], zeros(2, 2, 2)}, 'ok';
    5, {NaN, Inf, -Inf, -2, 0, 1e300, [0.5 7], [1; 2]}, 'ok';
    6, {0, realmin, 5e-324, 1, 1e300, Inf}, 'ok';
    6, {NaN, -1, -Inf, -realmin, [0.5 7], [0; 1], zeros(1, 1, 2)}, 'pairloom_sparse:invalidThreshold';
    7, {NaN, Inf, -Inf, -1, 0, 1e300}, 'ok';
    7, {[1 2], [3; 3], zeros(1, 1, 2)}, 'pairloom_sparse:invalidMaxDist';
  };
  for v = 1:rows(values)
    for k = 1:numel(values{v, 2})
      x = values{v, 2}{k};
      cases{end + 1} = call(sprintf('value %s in %d', num_label(x), values{v, 1}), 4, ...
                            with(good, values{v, 1}, x), values{v, 3});
    end
  end
  % Shapes.
  shape_cases = {
    'transposed list', 1, m.', 'pairloom_sparse:matchRows';
    '1x6 list', 1, m(:).', 'pairloom_sparse:matchRows';
    '0x0 list', 1, [], 'pairloom_sparse:matchRows';
    '3x3 list', 1, [m; 1 1 1], 'pairloom_sparse:matchRows';
    '2x0 list', 1, zeros(2, 0), 'ok';
    '2x3x2 list', 1, cat(3, m, m), 'ok';
    '2x1 list', 1, [1; 1], 'ok';
    'DS 3x4', 2, [DS, [1; 1; 1]], 'pairloom_sparse:notSquare';
    'DS 4x3', 2, [DS; 1 1 1], 'pairloom_sparse:notSquare';
    'DM 3x2', 3, DM(:, 1:2), 'pairloom_sparse:notSquare';
    'DS 3x1x3', 2, reshape(DS, 3, 1, 3), 'ok';
    'DS 4x4', 2, magic(4), 'ok';
  };
  for s = 1:rows(shape_cases)
    cases{end + 1} = call(shape_cases{s, 1}, 4, with(good, shape_cases{s, 2}, shape_cases{s, 3}), shape_cases{s, 4});
  end
  % Sample numbers, and the messages that name them.
  for r = 1:2
    shape = {'scene', 'model'}{r};
    for v = {0, -1, 4, 0.5, NaN, Inf, -Inf, 2^31, -2^31, 1e300, 3.99, 1.5}
      bad = m;
      bad(r, 3) = v{1};
      expect = ['pairloom_sparse:' shape 'Sample'];
      if fix(v{1}) >= 1 && fix(v{1}) <= 3, expect = 'ok'; end
      cases{end + 1} = call(sprintf('%s number %s', shape, num_label(v{1})), 4, with(good, 1, bad), expect);
    end
  end
  valid = 'but the %s has 3 samples (valid: 1 to 3).';
  cases{end + 1} = call('scene sample message', 4, with(good, 1, [1 2 7; 1 2 3]), 'pairloom_sparse:sceneSample', ...
                        ['Match 3 names scene sample 7, ' sprintf(valid, 'scene')]);
  cases{end + 1} = call('model sample message', 4, with(good, 1, [1 2; 1 -Inf]), 'pairloom_sparse:modelSample', ...
                        ['Match 2 names model sample -Inf, ' sprintf(valid, 'model')]);
  cases{end + 1} = call('matches, no scene samples', 4, {[1; 1], [], DM, 1, 0}, 'pairloom_sparse:sceneSample', ...
                        'Match 1 names scene sample 1, but the scene has no samples.');
  cases{end + 1} = call('no matches, no samples', 4, {zeros(2, 0), [], [], 1, 0}, 'ok');
  % Huge sizes, as empty arrays that hold no data.
  huge = {
    'DS 0x2^32', {zeros(2, 0), zeros(0, 2^32), [], 1, 0}, 'pairloom_sparse:tooLarge';
    'DM 2^32x0', {zeros(2, 0), [], zeros(2^32, 0), 1, 0}, 'pairloom_sparse:tooLarge';
    'DS 2^31x0', {zeros(2, 0), zeros(2^31, 0), [], 1, 0}, '';
    'list 0x2^31', {zeros(0, 2^31), [], [], 1, 0}, 'pairloom_sparse:matchRows';
    'list 2^32+2 x 0', {zeros(2^32 + 2, 0), [], [], 1, 0}, '';
  };
  for h = 1:rows(huge)
    cases{end + 1} = call(huge{h, 1}, 4, huge{h, 2}, huge{h, 3});
  end
  % Every argument replaced by values of other classes and shapes.
  others = {[], int32(1), single(2), 1 + 2i, sparse(1), true, 'x', {}, struct('a', 1), ...
            zeros(2, 0), zeros(0, 3), NaN(2, 3), Inf(3, 3), -ones(2, 3), 1e300 * ones(2, 3)};
  for position = 1:7
    for k = 1:numel(others)
      cases{end + 1} = call(sprintf('argument %d replaced by other %d', position, k), randi([0 4]), ...
                            with(good, position, others{k}), '');
    end
  end
  % Non-finite distances are taken as they are.
  for v = {NaN, Inf, -Inf, -1}
    cases{end + 1} = call(sprintf('distance %s', num_label(v{1})), 4, with(good, 2, DS + v{1} * eye(3)(:, [2 3 1])), 'ok');
  end
  % threshold and max_dist as name-value pairs: the values are checked as
  % in their positions; names in any case, a later pair overriding.
  pairs = 'Options must come in name-value pairs.';
  named = {
    {'Threshold', 0.1}, 'ok', ''; {'maxdist', 3}, 'ok', ''; {'MAXDIST', 3, 'threshold', 0.1}, 'ok', '';
    {0.1, 'MaxDist', 3}, 'ok', ''; {0.1, 3, 'Threshold', 0.2}, 'ok', ''; {'Threshold', [], 'MaxDist', []}, 'ok', '';
    {'Threshold', -1}, 'pairloom_sparse:invalidThreshold', ''; {'Threshold', NaN}, 'pairloom_sparse:invalidThreshold', '';
    {'Threshold', int32(1)}, 'pairloom_sparse:invalidThreshold', ''; {'MaxDist', [1 2]}, 'pairloom_sparse:invalidMaxDist', '';
    {'MaxDist', 'x'}, 'pairloom_sparse:invalidMaxDist', ''; {'Threshold', -1, 'Threshold', 0}, 'ok', '';
    {'Threshold'}, 'pairloom_sparse:usage', pairs; {0.1, 'MaxDist'}, 'pairloom_sparse:usage', pairs;
    {'Threshold', 0.1, 'MaxDist'}, 'pairloom_sparse:usage', pairs;
    {0.1, 3, 'Treshold', 1}, 'pairloom_sparse:unknownOption', 'Unknown option ''Treshold''.';
    {'Threshold', 0.1, 'max_dist', 3}, 'pairloom_sparse:unknownOption', 'Unknown option ''max_dist''.';
    {'Threshold', 0.1, 7, 3}, 'pairloom_sparse:unknownOption', 'Option names must be strings.';
    {'Threshold', 0.1, {'MaxDist'}, 3}, 'pairloom_sparse:unknownOption', 'Option names must be strings.';
    {0.1, 3, 4, 'MaxDist'}, 'pairloom_sparse:usage', '';
    {'Thresholds', 0.1}, 'pairloom_sparse:invalidThreshold', '';
    {['Threshold'; 'Threshold'], 0.1}, 'pairloom_sparse:invalidThreshold', '';
  };
  for k = 1:rows(named)
    cases{end + 1} = call(sprintf('options %d', k), 4, [good(1:5), named{k, 1}], named{k, 2}, named{k, 3});
  end
  % Random match lists with a few sample numbers outside the samples, and
  % random thresholds and max_dist: the first bad number names the error.
  state = rand('state');
  rand('state', 8);
  odd = [0 -1 0.5 NaN Inf -Inf 2^31 1e10];
  for t = 1:100
    N = randi([0 30]); nS = randi(8); nM = randi(8);
    list = [randi(nS, 1, N) + 0.5 * (rand(1, N) < 0.3); randi(nM, 1, N)];
    if N > 0 && rand() < 0.3
      list(randi(2 * N)) = odd(randi(numel(odd)));
    end
    expect = 'ok';
    for k = 1:N
      if ~(fix(list(1, k)) >= 1 && fix(list(1, k)) <= nS), expect = 'pairloom_sparse:sceneSample'; break; end
      if ~(fix(list(2, k)) >= 1 && fix(list(2, k)) <= nM), expect = 'pairloom_sparse:modelSample'; break; end
    end
    DSr = rand(nS); DMr = rand(nM);
    args = {list, DSr + DSr.', DMr + DMr.', 10 * rand(), 0.1 * rand(), rand() ^ 4, 2 * rand()};
    cases{end + 1} = call(sprintf('random list %d', t), randi([0 4]), args(1:randi([5 7])), expect);
  end
  rand('state', state);
end

% --- tavrin_distances ------------------------------------------------------

function cases = tavrin_distances_cases()
  P = [0 0; 3 4; 6 8];
  cases = {call('no arguments', 1, {}, 'tavrin_distances:usage'), ...
           call('3 arguments', 1, {P, P, P}, 'tavrin_distances:usage'), ...
           call('2 outputs', 2, {P}, 'tavrin_distances:usage'), ...
           call('one set', 1, {P}, 'ok'), call('two sets', 0, {P, P(1:2, :)}, 'ok'), ...
           call('empty P', 1, {zeros(0, 2)}, 'ok'), ...
           call('Q of 3 columns', 1, {P, ones(4, 5)}, 'tavrin_distances:invalidQ', ...
                'Q must have as many columns (coordinates) as P.')};
  % Where a transpose mends the call, the message names it.
  mismatch = 'Q must have as many columns (coordinates) as P (one point per row: transpose %s?).';
  sideways = {'Q one per column', {P, ones(2, 3)}, 'Q'; 'P one per column', {P.', ones(4, 2)}, 'P'; ...
              'both one per column', {P.', ones(2, 4)}, 'P and Q'};
  for s = 1:rows(sideways)
    cases{end + 1} = call(sideways{s, 1}, 1, sideways{s, 2}, 'tavrin_distances:invalidQ', ...
                          sprintf(mismatch, sideways{s, 3}));
  end
  bad = bad_classes(P);
  for b = 1:rows(bad)
    cases{end + 1} = call(sprintf('%s P', bad{b, 1}), 1, {bad{b, 2}}, 'tavrin_distances:invalidP');
    cases{end + 1} = call(sprintf('%s Q', bad{b, 1}), 1, {P, bad{b, 2}}, 'tavrin_distances:invalidQ', ...
                          ['Q must be a real, full double matrix, one point per row (the points of ' ...
                           'tavrin_distances).']);
  end
end

% --- dense_payoff_layout ---------------------------------------------------

function cases = dense_payoff_layout_cases()
  S = [0 1 2; 1 0 3; 2 3 0];
  good = {S, 0.5};
  cases = {};
  for nargs = [0 3 4]
    args = [good, num2cell(1:max(0, nargs - 2))];
    cases{end + 1} = call(sprintf('%d arguments', nargs), 4, args(1:nargs), 'dense_payoff_layout:usage');
  end
  cases{end + 1} = call('5 outputs', 5, good, 'dense_payoff_layout:usage');
  for nout = 0:4
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  cases{end + 1} = call('no threshold', 4, good(1), 'ok');
  bad = bad_classes(S);
  for b = 1:rows(bad)
    % A sparse double S is converted from its compressed columns.
    expect = 'dense_payoff_layout:invalidS';
    if strcmp(bad{b, 1}, 'sparse'), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s S', bad{b, 1}), 4, with(good, 1, bad{b, 2}), expect);
  end
  bad = bad_scalars();
  for b = 1:rows(bad)
    cases{end + 1} = call(sprintf('%s threshold', bad{b, 1}), 4, with(good, 2, bad{b, 2}), ...
                          'dense_payoff_layout:invalidThreshold');
  end
  for v = {NaN, -1, -Inf, [0.5 7]}
    cases{end + 1} = call(sprintf('threshold %s', num_label(v{1})), 4, with(good, 2, v{1}), ...
                          'dense_payoff_layout:invalidThreshold');
  end
  for v = {0, 5e-324, 1, Inf, 1e300}
    cases{end + 1} = call(sprintf('threshold %s', num_label(v{1})), 4, with(good, 2, v{1}), 'ok');
  end
  shapes = {
    'S 2x3', [S(1:2, :)], 'dense_payoff_layout:notSquare';
    'S 3x1', S(:, 1), 'dense_payoff_layout:notSquare';
    'S []', [], 'ok';
    'S 1x1', 5, 'ok';
    'S 3x1x3', reshape(S, 3, 1, 3), 'ok';
    'S 0x2^31', zeros(0, 2^31), 'dense_payoff_layout:notSquare';
    'S with NaN and Inf', [NaN 1; Inf -0], 'ok';
    'S random 30x30', rand(30) .* (rand(30) < 0.5), 'ok';
    'sparse S 2x3', sparse(S(1:2, :)), 'dense_payoff_layout:notSquare';
    'sparse S 0x0', sparse(0, 0), 'ok';
    'sparse S with no entry', sparse(4, 4), 'ok';
    'sparse S with NaN and Inf', sparse([NaN 1; Inf 0]), 'ok';
    'sparse complex S', sparse(complex(S, 1)), 'dense_payoff_layout:invalidS';
    'sparse logical S', sparse(S ~= 0), 'dense_payoff_layout:invalidS';
    'sparse S random 30x30', sprand(30, 30, 0.3), 'ok';
  };
  for k = 1:rows(shapes)
    cases{end + 1} = call(shapes{k, 1}, 4, with(good, 1, shapes{k, 2}), shapes{k, 3});
  end
  % TAVRIN_THREADS is read for either kind of S.
  for T = {S, sparse(S)}
    c = call(sprintf('TAVRIN_THREADS two, sparse %d', issparse(T{1})), 4, {T{1}}, 'dense_payoff_layout:invalidThreads', ...
             ['TAVRIN_THREADS must be a whole number of threads from 1 to 1024, or unset for every core; ' ...
              'it is "two".']);
    c.threads = 'two';
    cases{end + 1} = c;
  end
end

% --- sparse_payoff_layout --------------------------------------------------

function cases = sparse_payoff_layout_cases()
  % The function file's own checks, and the compiled conversion's errors
  % under its identifiers with their messages.
  S = [0 1 2; 1 0 3; 2 3 0];
  good = {S, 0.5};
  cases = {};
  cases{end + 1} = call('no arguments', 4, {}, 'sparse_payoff_layout:usage');
  for nout = 0:4
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  cases{end + 1} = call('no threshold', 4, good(1), 'ok');
  % Classes of S: any real numeric class, full or sparse.
  classes = {
    'int32', int32(S), 'ok'; 'single', single(S), 'ok'; 'int8', int8(S), 'ok'; 'uint64', uint64(S), 'ok';
    'sparse', sparse(S), 'ok'; 'logical', S ~= 0, 'sparse_payoff_layout:notNumeric';
    'char', char(S + 48), 'sparse_payoff_layout:notNumeric'; 'cell', num2cell(S), 'sparse_payoff_layout:notNumeric';
    'struct', struct('v', 1), 'sparse_payoff_layout:notNumeric'; 'complex', complex(S, 1), 'sparse_payoff_layout:notReal';
    'sparse complex', sparse(complex(S, 1)), 'sparse_payoff_layout:notReal';
    '3x3x2', cat(3, S, S), 'sparse_payoff_layout:notMatrix'; '2x3', S(1:2, :), 'sparse_payoff_layout:notSquare';
    'sparse 2x3', sparse(S(1:2, :)), 'sparse_payoff_layout:notSquare'; '[]', [], 'ok';
  };
  for k = 1:rows(classes)
    cases{end + 1} = call(sprintf('S %s', classes{k, 1}), 4, with(good, 1, classes{k, 2}), classes{k, 3});
  end
  % Thresholds: real non-negative numeric scalars of any class, also sparse.
  own = 'threshold must be a real, non-negative, non-NaN numeric scalar.';
  thresholds = {
    'int32', int32(1), 'ok'; 'single', single(0.5), 'ok'; 'sparse', sparse(0.7), 'ok'; 'Inf', Inf, 'ok';
    'NaN', NaN, 'sparse_payoff_layout:invalidThreshold'; '-1', -1, 'sparse_payoff_layout:invalidThreshold';
    '[0.5 7]', [0.5 7], 'sparse_payoff_layout:invalidThreshold'; '[]', [], 'sparse_payoff_layout:invalidThreshold';
    'char', '1', 'sparse_payoff_layout:invalidThreshold'; 'complex', 1i, 'sparse_payoff_layout:invalidThreshold';
    'logical', true, 'sparse_payoff_layout:invalidThreshold';
  };
  for k = 1:rows(thresholds)
    for T = {S, sparse(S)}
      cases{end + 1} = call(sprintf('threshold %s, S %s', thresholds{k, 1}, {'full', 'sparse'}{issparse(T{1}) + 1}), ...
                            4, {T{1}, thresholds{k, 2}}, thresholds{k, 3}, ...
                            {'', own}{strcmp(thresholds{k, 3}, 'sparse_payoff_layout:invalidThreshold') + 1});
    end
  end
  % The conversion's own errors, for every class of S.
  threads = ['TAVRIN_THREADS must be a whole number of threads from 1 to 1024, or unset for every core; ' ...
             'it is "%s".'];
  for T = {S, sparse(S), single(S), int8(S)}
    for text = {'two', '0', '1025'}
      c = call(sprintf('TAVRIN_THREADS %s, S %s', text{1}, class(T{1})), 4, {T{1}, 0.5}, ...
               'sparse_payoff_layout:invalidThreads', sprintf(threads, text{1}));
      c.threads = text{1};
      cases{end + 1} = c;
    end
  end
end

% --- tavrin ----------------------------------------------------------------

function cases = tavrin_cases()
  A = [0 1; 1 0];
  good = {A, [0.75 0.25], 1e-6, 10};
  cases = {};
  for nargs = [0:3 5:8]
    args = [good, num2cell(1:max(0, nargs - 4))];
    for nout = [1 5]
      cases{end + 1} = call(sprintf('%d arguments, %d outputs', nargs, nout), nout, args(1:nargs), 'tavrin:usage');
    end
  end
  for nout = 4:6
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'tavrin:tooManyOutputs');
  end
  for nout = 0:3
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  ids = {'tavrin:invalidA', 'tavrin:invalidX'};
  for k = 1:2
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      cases{end + 1} = call(sprintf('%s argument %d', bad{b, 1}, k), 3, with(good, k, bad{b, 2}), ids{k});
    end
  end
  scalar_ids = {3, 'tavrin:invalidToll'; 4, 'tavrin:invalidMaxIters'};
  for s = 1:2
    bad = bad_scalars();
    for b = 1:rows(bad)
      cases{end + 1} = call(sprintf('%s scalar %d', bad{b, 1}, scalar_ids{s, 1}), 3, ...
                            with(good, scalar_ids{s, 1}, bad{b, 2}), scalar_ids{s, 2});
    end
  end
  for v = {NaN, Inf, -Inf, -1, 0, 1e300, [1e-6 5], -0.5, 2.9, 2^31, -2^31 - 1, 1e10, realmax}
    cases{end + 1} = call(sprintf('toll %s', num_label(v{1})), 3, with(good, 3, v{1}), 'ok');
    cases{end + 1} = call(sprintf('max_iters %s', num_label(v{1})), 3, with(good, 4, v{1}), 'ok');
  end
  shapes = {
    'x 0x2', 2, zeros(0, 2), 'tavrin:invalidX';
    'x column', 2, [0.75; 0.25], 'ok';
    'x 1x0', 2, zeros(1, 0), 'ok';
    'x 2x2', 2, [0.75 0.25; 1 1], 'ok';
    'x 1x3, A 2x2', 2, [0.2 0.3 0.5], 'tavrin:shortA';
    'A 1x3', 1, [0 1 1], 'tavrin:shortA';
    'A []', 1, [], 'tavrin:shortA';
    'A 1x4', 1, [0 1 1 0], 'ok';
    'A 3x3', 1, magic(3), 'ok';
    'A 2x2x2', 1, cat(3, A, A), 'ok';
    'x 0x2^31', 2, zeros(0, 2^31), 'tavrin:invalidX';
    'x 0x(2^32+1)', 2, zeros(0, 2^32 + 1), 'tavrin:invalidX';
    'x 0x2^32', 2, zeros(0, 2^32), '';
    'A 0x2^40', 1, zeros(0, 2^40), 'tavrin:shortA';
    'A sparse 2^32x2', 1, sparse(2^32, 2), 'tavrin:invalidA';
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 3, with(good, shapes{s, 2}, shapes{s, 3}), shapes{s, 4});
  end
  % Random calls of 0 to 40 strategies, with now and then a class, a
  % shape or a scalar gone wrong: the first failing check names the error.
  state = rand('state');
  rand('state', 11);
  for t = 1:150
    n = randi([0 40]);
    An = rand(n); An = An + An.';
    xn = rand(1, n);
    args = {An, xn, 1e-6, randi([-2 50])};
    fault = mod(t, 8);
    switch fault
      case 1, args{1} = single(An);
      case 2, args{2} = int32(xn);
      case 3, args{1} = An(1:end - 1);
      case 4, args{2} = zeros(0, n);
      case 5, args{3} = [];
      case 6, args{4} = int8(3);
    end
    expect = {'ok', 'tavrin:invalidA', 'tavrin:invalidX', 'tavrin:shortA', 'tavrin:invalidX', ...
              'tavrin:invalidToll', 'tavrin:invalidMaxIters', 'ok'}{fault + 1};
    if n == 0 && any(fault == [3 4]), expect = 'ok'; end
    cases{end + 1} = call(sprintf('random call %d', t), randi([0 3]), args, expect);
  end
  rand('state', state);
  % Any values in A and x: non-finite, negative, all zero.
  for v = {NaN, Inf, -Inf, -1, 0, 1e308}
    cases{end + 1} = call(sprintf('A with %s', num_label(v{1})), 3, with(good, 1, [v{1} 1; 1 0]), 'ok');
    cases{end + 1} = call(sprintf('x with %s', num_label(v{1})), 3, with(good, 2, [v{1} 0.25]), 'ok');
    cases{end + 1} = call(sprintf('x all %s', num_label(v{1})), 3, with(good, 2, [v{1} v{1}]), 'ok');
  end
end

% --- tavrin_sparse ---------------------------------------------------------

function cases = tavrin_sparse_cases()
  r = int32([1 2 0 2 0 1]); c = int32([0 0 1 1 2 2]); v = [1 2 1 3 2 3]; l = int32([0 2 4]);
  good = {r, c, v, l, 3, 1, 1e-6, 100};
  cases = {};
  for nargs = [0:7 9 10]
    args = [good, num2cell(1:max(0, nargs - 8))];
    for nout = [1 6]
      cases{end + 1} = call(sprintf('%d arguments, %d outputs', nargs, nout), nout, args(1:nargs), ...
                            'tavrin_sparse:usage');
    end
  end
  for nout = 5:6
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'tavrin_sparse:tooManyOutputs');
  end
  for nout = 0:4
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  % Classes: the index arrays take int32 only, A_vals real full doubles.
  index_classes = {'double', double(r); 'int64', int64(r); 'uint32', uint32(r); 'int16', int16(r); ...
                   'single', single(r); 'logical', r ~= 0; 'char', char(r + 48); 'sparse', sparse(double(r)); ...
                   'cell', num2cell(r); 'complex', complex(double(r), 1)};
  ids = {1, 'tavrin_sparse:invalidRows', 'A_rows must be a real int32 array.'; ...
         2, 'tavrin_sparse:invalidCols', ''; 4, 'tavrin_sparse:invalidLookup', ''};
  for k = 1:rows(ids)
    for b = 1:rows(index_classes)
      value = index_classes{b, 2};
      if ids{k, 1} == 4, value = value(1:3); end
      cases{end + 1} = call(sprintf('%s argument %d', index_classes{b, 1}, ids{k, 1}), 4, ...
                            with(good, ids{k, 1}, value), ids{k, 2}, ids{k, 3});
    end
  end
  bad = bad_classes(v);
  for b = 1:rows(bad)
    cases{end + 1} = call(sprintf('%s A_vals', bad{b, 1}), 4, with(good, 3, bad{b, 2}), 'tavrin_sparse:invalidVals');
  end
  scalar_ids = {5, 'tavrin_sparse:invalidSize', 'size must be a non-empty real double.'; ...
                6, 'tavrin_sparse:invalidInitIdx', 'init_idx must be a non-empty real double.'; ...
                7, 'tavrin_sparse:invalidToll', ''; 8, 'tavrin_sparse:invalidMaxIters', ''};
  for s = 1:rows(scalar_ids)
    bad = bad_scalars();
    for b = 1:rows(bad)
      cases{end + 1} = call(sprintf('%s scalar %d', bad{b, 1}, scalar_ids{s, 1}), 4, ...
                            with(good, scalar_ids{s, 1}, bad{b, 2}), scalar_ids{s, 2}, scalar_ids{s, 3});
    end
  end
  % Values of size, init_idx, toll and max_iters.
  for n = {0, -1, 0.9, 0.5, -0.5, NaN, Inf, -Inf, 1e10, 2^31, -2^31, 2^32 + 3}
    cases{end + 1} = call(sprintf('size %s', num_label(n{1})), 4, with(good, 5, n{1}), 'tavrin_sparse:invalidSize', ...
                          'size must be at least 1.');
  end
  cases{end + 1} = call('size 2', 4, with(good, 5, 2), 'tavrin_sparse:rowOutOfRange');
  cases{end + 1} = call('size 4', 4, with(good, 5, 4), 'tavrin_sparse:shortLookup');
  cases{end + 1} = call('size 3.7', 4, with(good, 5, 3.7), 'ok');
  cases{end + 1} = call('size [3 99]', 4, with(good, 5, [3 99]), 'ok');
  for b = {0, 0.99, 4, -1, NaN, Inf, -Inf, 1e10, 2^31, -2^31, -2^31 - 1, 2^32 + 1}
    cases{end + 1} = call(sprintf('init_idx %s', num_label(b{1})), 4, with(good, 6, b{1}), ...
                          'tavrin_sparse:invalidInitIdx', 'init_idx must lie between 1 and size.');
  end
  for b = {1, 2.5, 3.99}
    cases{end + 1} = call(sprintf('init_idx %s', num_label(b{1})), 4, with(good, 6, b{1}), 'ok');
  end
  for t = {NaN, Inf, -Inf, -1, 0, 1e300, realmin}
    cases{end + 1} = call(sprintf('toll %s', num_label(t{1})), 4, with(good, 7, t{1}), 'ok');
  end
  for t = {NaN, Inf, -Inf, -1, 0, 0.5, 2.9, 2^31, -2^31 - 1, 1e10, 1e300}
    cases{end + 1} = call(sprintf('max_iters %s', num_label(t{1})), 4, with(good, 8, t{1}), 'ok');
  end
  % TAVRIN_THREADS is read once the arguments are checked.
  threads_case = call('TAVRIN_THREADS two', 4, good, 'tavrin_sparse:invalidThreads', ...
                      ['TAVRIN_THREADS must be a whole number of threads from 1 to 1024, or unset for every ' ...
                       'core; it is "two".']);
  threads_case.threads = 'two';
  cases{end + 1} = threads_case;
  % Lengths and shapes.
  shapes = {
    'A_cols 1x5', 2, c(1:5), 'tavrin_sparse:shortCols';
    'A_vals 5x1', 3, v(1:5).', 'tavrin_sparse:shortVals';
    'A_vals []', 3, [], 'tavrin_sparse:shortVals';
    'A_cols_lookup 1x2', 4, l(1:2), 'tavrin_sparse:shortLookup';
    'A_cols_lookup []', 4, int32([]), 'tavrin_sparse:shortLookup';
    'A_rows column', 1, r.', 'ok';
    'A_rows 2x3', 1, reshape(r, 2, 3), 'ok';
    'A_rows 3x2', 1, reshape(r, 3, 2), 'ok';
    'A_rows 1x6x1', 1, reshape(r, 1, 6, 1), 'ok';
    'A_cols column', 2, c.', 'ok';
    'A_vals 2x3', 3, reshape(v, 2, 3), 'ok';
    'A_cols_lookup 3x1', 4, l.', 'ok';
    'A_cols longer', 2, [c int32(99)], 'ok';
    'A_rows 0x2^32', 1, zeros(0, 2^32, 'int32'), '';
    'A_rows 2^31x0', 1, zeros(2^31, 0, 'int32'), '';
    'A_cols_lookup 0x2^32', 4, zeros(0, 2^32, 'int32'), 'tavrin_sparse:shortLookup';
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 4, with(good, shapes{s, 2}, shapes{s, 3}), shapes{s, 4});
  end
  % Indices out of range at every position, and lookup values.
  for q = 1:6
    for bad = int32([-1 3 intmin('int32') intmax('int32')])
      rows_bad = r; rows_bad(q) = bad;
      cols_bad = c; cols_bad(q) = bad;
      cases{end + 1} = call(sprintf('A_rows(%d) = %d', q, bad), 4, with(good, 1, rows_bad), ...
                            'tavrin_sparse:rowOutOfRange');
      cases{end + 1} = call(sprintf('A_cols(%d) = %d', q, bad), 4, with(good, 2, cols_bad), ...
                            'tavrin_sparse:colOutOfRange');
    end
  end
  lookups = {
    [-1 2 4], 'tavrin_sparse:negativeLookup'; [0 intmin('int32') 4], 'tavrin_sparse:negativeLookup';
    [1 2 4], 'tavrin_sparse:ungroupedEntries'; [0 3 4], 'tavrin_sparse:ungroupedEntries';
    [6 2 4], 'tavrin_sparse:ungroupedEntries'; [0 0 4], 'tavrin_sparse:ungroupedEntries';
    [0 2 6], 'tavrin_sparse:ungroupedEntries'; [0 2 intmax('int32')], 'tavrin_sparse:ungroupedEntries';
    [2 0 4], 'tavrin_sparse:ungroupedEntries'; [0 2 4 99], 'ok'};
  for k = 1:rows(lookups)
    cases{end + 1} = call(sprintf('lookup %s', mat2str(lookups{k, 1})), 4, with(good, 4, int32(lookups{k, 1})), ...
                          lookups{k, 2});
  end
  % Whole layouts.
  layouts = {
    'column 0 in two runs', {int32([1 0 2 2 0 1]), int32([0 1 0 1 2 2]), [1 1 2 3 2 3], int32([0 1 4])}, ...
    'tavrin_sparse:ungroupedEntries';
    'runs in order 2, 0, 1', {int32([0 1 1 2 0 2]), int32([2 2 0 0 1 1]), [2 3 1 2 1 3], int32([2 4 0])}, 'ok';
    'empty column at nnz', {int32([2 1]), int32([1 2]), [1 1], int32([2 0 1])}, 'ok';
    'empty column at intmax', {int32([2 1]), int32([1 2]), [1 1], int32([intmax('int32') 0 1])}, 'ok';
    'empty column into a run', {int32([2 1]), int32([1 2]), [1 1], int32([0 0 1])}, 'ok';
    'pair stored twice', {int32([1 1 2 0 2 0 1]), int32([0 0 0 1 1 2 2]), [1 1 2 1 3 2 3], int32([0 3 5])}, 'ok';
    'pair twice, apart', {int32([1 2 0 2 0 1 1]), int32([0 0 1 1 2 2 0]), [1 2 1 3 2 3 1], int32([0 2 4])}, ...
    'tavrin_sparse:ungroupedEntries';
    'no entries, 0x0', {zeros(0, 0, 'int32'), int32([]), [], int32([0 0 0])}, 'ok';
    'no entries, 1x0', {zeros(1, 0, 'int32'), int32([]), [], int32([0 0 0])}, 'ok';
    'NaN values', {r, c, [NaN 2 NaN 3 2 3], l}, 'ok';
    'infinite values', {r, c, [Inf 2 Inf -Inf 2 -Inf], l}, 'ok';
    'asymmetric', {int32([1 2 0]), int32([0 0 1]), [1 2 1], int32([0 2 3])}, 'ok';
  };
  for k = 1:rows(layouts)
    cases{end + 1} = call(layouts{k, 1}, 4, [layouts{k, 2}, good(5:8)], layouts{k, 3});
  end
  % Random layouts of 1 to 12 strategies, each with one of several faults
  % (or none): any outcome, as long as it is a clear error or a valid result.
  state = rand('state');
  rand('state', 42);
  for t = 1:120
    n = randi(12);
    S = rand(n) < 0.4;
    S = double(S | S.') .* (1 - eye(n));
    S = S .* (rand(n) + rand(n).');
    [ar, ac, av, al] = sparse_payoff_layout(S);
    nnz_ = numel(ar);
    switch mod(t, 6)
      case 1
        if nnz_ > 0, ar(randi(nnz_)) = randi([-2, n + 1]); end
      case 2
        if nnz_ > 0, ac(randi(nnz_)) = randi([-2, n + 1]); end
      case 3
        al(randi(n)) = randi([-1, nnz_ + 1]);
      case 4
        if nnz_ > 1, p = randperm(nnz_); ar = ar(p); ac = ac(p); av = av(p); end
      case 5
        av(randi(max(nnz_, 1))) = NaN;
    end
    args = {ar, ac, av, al, n, randi(n), 1e-6 * randi(2) - 1e-6, randi([-2 300])};
    cases{end + 1} = call(sprintf('random layout %d', t), randi([0 4]), args, '');
  end
  rand('state', state);
end

% --- tavrin_match ----------------------------------------------------------

function cases = tavrin_match_cases()
  % A small problem: a spiral of 12 points in the plane and its moved copy.
  a = 0.9 * (0:11)';
  P = [(0.1 + 0.05 * (0:11)') .* cos(a), (0.1 + 0.05 * (0:11)') .* sin(a)];
  good = {P, P + 1, [1:12; 1:12]};
  cases = {};
  for nargs = 0:1
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, good(1:nargs), 'tavrin_match:usage');
  end
  cases{end + 1} = call('2-D points alone', 1, good(1:2), 'tavrin_match:poseDimension');
  cases{end + 1} = call('2 outputs', 2, good, 'tavrin_match:usage');
  cases{end + 1} = call('0 outputs', 0, good, 'ok');
  cases{end + 1} = call('struct options', 1, [good, {struct('Sigma', 1)}], 'ok');
  ids = {'tavrin_match:invalidP', 'tavrin_match:invalidQ', 'tavrin_match:invalidCandidates'};
  for k = 1:3
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      % Real numeric classes are taken by value; sparse candidates too.
      expect = ids{k};
      if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})) || (k == 3 && strcmp(bad{b, 1}, 'sparse'))
        expect = '';
      end
      % A text or a struct third begins the options of the points-alone form.
      if k == 3 && any(strcmp(bad{b, 1}, {'char', 'struct'}))
        expect = '';
      end
      cases{end + 1} = call(sprintf('%s argument %d', bad{b, 1}, k), 1, with(good, k, bad{b, 2}), expect);
    end
  end
  options = {'Spacing', 'Sigma', 'MinDist', 'Tolerance', 'Rigid', 'MaxGroups', 'MinSize', 'Starts', 'Toll', ...
             'MaxIters', 'Layout', 'DenseLimit', 'Threshold', 'MaxDist', 'Verbose', 'DS', 'DM'};
  values = {NaN, Inf, -Inf, -1, 0, 0.5, 1e300, 2^31, [1 2], 'x', {1}, struct('v', 1), @sin, 1 + 2i, true, ...
            zeros(0, 3), int8(3), single(2.5), sparse(1)};
  for o = 1:numel(options)
    for v = 1:numel(values)
      cases{end + 1} = call(sprintf('%s %d', options{o}, v), 1, [good, options(o), values(v)], '');
    end
  end
  shapes = {
    'P 0x2',          1, zeros(0, 2),        'tavrin_match:invalidP'
    'P 3-D',          1, cat(3, P, P),       'tavrin_match:invalidP'
    'P Inf',          1, [P(1:11, :); Inf 0], 'tavrin_match:invalidP'
    'candidates 3xN', 3, [1:12; 1:12; 1:12], 'tavrin_match:invalidCandidates'
    'candidates 0',   3, [0; 1],             'tavrin_match:sceneSample'
    'candidates 2^31', 3, [2^31; 1],         'tavrin_match:sceneSample'
    'candidates -1',  3, [1; -1],            'tavrin_match:modelSample'
    'candidates NaN', 3, [NaN; 1],           'tavrin_match:invalidCandidates'
    'P 1-D',          1, P(:, 1),            'tavrin_match:invalidQ'
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 1, with(good, shapes{s, 2}, shapes{s, 3}), shapes{s, 4});
  end
  % Points one per column: the message names the transpose that mends the call.
  mismatch = 'Q must have as many columns (coordinates) as P%s.';
  hint = ' (one sample per row: transpose %s?)';
  sideways = {'P one per column', {P.', P + 1}, sprintf(hint, 'P'); ...
              'Q one per column', {P, (P + 1).'}, sprintf(hint, 'Q'); ...
              'both one per column', {P.', (P(1:10, :) + 1).'}, sprintf(hint, 'P and Q'); ...
              'Q of 3 coordinates', {P, ones(12, 3)}, ''};
  for s = 1:rows(sideways)
    cases{end + 1} = call(sideways{s, 1}, 1, [sideways{s, 2}, good(3)], 'tavrin_match:invalidQ', ...
                          sprintf(mismatch, sideways{s, 3}));
  end
  % From the points alone: 3-D points, and the options of the keypoints,
  % the descriptors and the candidates, which need no candidate_matches.
  t = (0:59)' / 60;
  X = [cos(7 * t), sin(7 * t), t .* sin(3 * t)];
  alone = {X, X(1:40, :) + 1};
  cases{end + 1} = call('points alone', 1, alone, 'ok');
  cases{end + 1} = call('points alone, options struct', 1, [alone, {struct('Keypoints', 20)}], 'ok');
  cases{end + 1} = call('points alone, Q one point', 1, {X, [1 2 3]}, 'ok');
  cases{end + 1} = call('points alone, one scene point', 1, {[1 2 3], X}, 'tavrin_match:noSpread');
  cases{end + 1} = call('points alone, DS', 1, [alone, {'DS', zeros(60)}], 'tavrin_match:usage');
  cases{end + 1} = call('points alone, Rigid false', 1, [alone, {'Rigid', false}], 'tavrin_match:invalidOption');
  cases{end + 1} = call('Voxel with candidates', 1, [good, {'Voxel', 1}], 'tavrin_match:usage');
  point_options = {'Voxel', 'Keypoints', 'NormalRadius', 'FeatureRadius', 'Neighbours', 'Mutual', 'Ratio'};
  for o = 1:numel(point_options)
    for v = 1:numel(values)
      cases{end + 1} = call(sprintf('points alone %s %d', point_options{o}, v), 1, [alone, point_options(o), ...
                            values(v)], '');
    end
  end
end

% --- tavrin_candidates -----------------------------------------------------

function cases = tavrin_candidates_cases()
  S = [0 1 5 9; 1 0 2 3];  M = [8.8 0.2 4; 1 1 2];
  good = {S, M, 2};
  cases = {};
  for nargs = 0:1
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, good(1:nargs), 'tavrin_candidates:usage');
  end
  cases{end + 1} = call('3 outputs', 3, good, 'tavrin_candidates:usage');
  for nout = 0:2
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  % Descriptors of any real numeric class count by value; nothing else does.
  numeric = {'int32', 'single', 'int8', 'uint64'};
  for k = 1:2
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      expect = 'tavrin_candidates:invalidDescriptors';
      if any(strcmp(bad{b, 1}, numeric)), expect = 'ok'; end
      cases{end + 1} = call(sprintf('%s descriptors %d', bad{b, 1}, k), 2, with(good, k, bad{b, 2}), expect);
    end
  end
  bad = bad_scalars();
  for b = 1:rows(bad)
    v = bad{b, 2};
    expect = 'tavrin_candidates:invalidK';
    if isempty(v) || (isnumeric(v) && isreal(v) && v >= 1), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s k', bad{b, 1}), 2, with(good, 3, v), expect);
  end
  values = {
    'Mutual', {true, false, 0, 1, int8(1), single(0)}, {2, -1, 'y', [1 1], {1}, NaN}
    'Ratio', {0.5, 1, single(0.25), realmin}, {0, 1.5, NaN, -0.5, true, '1', [0.5 0.5], 1i}
    'BlockSize', {1, 7, int32(5), 2^62}, {0, 0.5, Inf, NaN, -1, true, [2 3]}
  };
  for o = 1:rows(values)
    for v = values{o, 2}
      cases{end + 1} = call(sprintf('%s %s', values{o, 1}, num_label(v{1})), 2, [good, values(o, 1), v], 'ok');
    end
    for v = values{o, 3}
      cases{end + 1} = call(sprintf('bad %s', values{o, 1}), 2, [good, values(o, 1), v], ...
                            'tavrin_candidates:invalidOption');
    end
  end
  shapes = {
    '3-D Sdescr', {zeros(2, 3, 2), M}, 'tavrin_candidates:invalidDescriptors'
    'NaN in Mdescr', {S, [1 NaN; 1 1]}, 'tavrin_candidates:invalidDescriptors'
    'rows differ', {S, [M; M]}, 'tavrin_candidates:dimensionMismatch'
    'no scene samples', {zeros(2, 0), M}, 'ok'
    'no model samples', {S, zeros(2, 0)}, 'ok'
    'no dimensions', {zeros(0, 4), zeros(0, 3)}, 'ok'
    '2^40 samples of no dimension', {zeros(0, 2^40), zeros(0, 1)}, 'ok'
    '2^40 by 2^40 of no dimension', {zeros(0, 2^40), zeros(0, 2^40), Inf}, 'tavrin_candidates:outOfMemory'
    'pairs: odd', {S, M, 1, 'Ratio'}, 'tavrin_candidates:usage'
    'pairs: no name', {S, M, 1, 2, 3}, 'tavrin_candidates:unknownOption'
    'pairs: unknown', {S, M, 1, 'Foo', 3}, 'tavrin_candidates:unknownOption'
    'struct of options', {S, M, 1, struct('ratio', 0.9)}, 'ok'
    'struct: unknown', {S, M, 1, struct('Foo', 1)}, 'tavrin_candidates:unknownOption'
    'name for k', {S, M, 'Ratio', 0.5}, 'tavrin_candidates:invalidK'
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 2, shapes{s, 2}, shapes{s, 3});
  end
  % Descriptors whose row counts differ: the message names the transpose
  % that mends the call, where one does.
  mismatch = 'Sdescr and Mdescr must have the same number of rows (descriptor dimensions)%s.';
  hint = ' (one descriptor per column: transpose %s?)';
  rows_differ = {'rows differ', {S, ones(3, 5)}, ''; 'Sdescr one per row', {S.', M}, sprintf(hint, 'Sdescr'); ...
                 'Mdescr one per row', {S, M.'}, sprintf(hint, 'Mdescr'); ...
                 'both one per row', {S.', M.'}, sprintf(hint, 'Sdescr and Mdescr')};
  for s = 1:rows(rows_differ)
    cases{end + 1} = call(rows_differ{s, 1}, 2, rows_differ{s, 2}, 'tavrin_candidates:dimensionMismatch', ...
                          sprintf(mismatch, rows_differ{s, 3}));
  end
  cases{end + 1} = setfield(call('TAVRIN_THREADS 0', 1, good, 'tavrin_candidates:invalidThreads'), 'threads', '0');
end

% --- tavrin_groups ---------------------------------------------------------

function cases = tavrin_groups_cases()
  % Two groups of three and a match that conflicts with the first.
  B = ones(3) - eye(3);
  S = blkdiag(B, 0.5 * B, 0);
  S(7, 4:6) = 0.5;  S(4:6, 7) = 0.5;
  C = [1 2 3 4 5 6 1; 1 2 3 4 5 6 7];
  [r, c, v, l] = sparse_payoff_layout(S);
  good = {S, 'Candidates', C};
  cases = {};
  cases{end + 1} = call('0 arguments', 1, {}, 'tavrin_groups:usage');
  cases{end + 1} = call('3 outputs', 3, good, 'tavrin_groups:usage');
  for nout = 0:2
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  cases{end + 1} = call('layout', 2, {r, c, v, l, 'Candidates', C}, 'ok');
  cases{end + 1} = call('sparse S', 2, {sparse(S)}, 'ok');
  cases{end + 1} = call('struct options', 2, {S, struct('MaxGroups', 1)}, 'ok');
  bad = bad_classes(S);
  for b = 1:rows(bad)
    cases{end + 1} = call(sprintf('%s S', bad{b, 1}), 2, with(good, 1, bad{b, 2}), '');
  end
  options = {'Candidates', 'MaxGroups', 'MinSize', 'Starts', 'Toll', 'MaxIters', 'Verbose'};
  values = {NaN, Inf, -Inf, -1, 0, 0.5, 1e300, 2^31, [1 2], 'x', {1}, struct('v', 1), 1 + 2i, true, ...
            zeros(0, 3), int8(3), single(2.5), sparse(1), [1 1 1 1 1 1 1; 1 2 3 4 5 6 7]};
  for o = 1:numel(options)
    for k = 1:numel(values)
      cases{end + 1} = call(sprintf('%s %d', options{o}, k), 2, {S, options{o}, values{k}}, '');
    end
  end
  layouts = {
    'rows out of range', {int32([0 9]), int32([1 0]), [1 1], int32([0 1])}
    'negative lookup',   {int32([1 0]), int32([0 1]), [1 1], int32([-1 1])}
    'short vals',        {int32([1 0]), int32([0 1]), 1, int32([0 1])}
    'ungrouped',         {int32([0 0]), int32([0 0]), [1 1], int32(1)}
    'NaN values',        {int32([1 0]), int32([0 1]), [NaN NaN], int32([0 1])}
    'empty',             {int32(zeros(1, 0)), int32(zeros(1, 0)), zeros(1, 0), int32(zeros(1, 0))}
  };
  for k = 1:rows(layouts)
    cases{end + 1} = call(layouts{k, 1}, 2, layouts{k, 2}, '');
  end
end

% --- tavrin_read -----------------------------------------------------------

function cases = tavrin_read_cases()
  % Files of each fault in the temporary folder (written again at each
  % sweep), and names that are no file: the file name is only opened.
  folder = tavrin_read_folder();
  if ~exist(folder, 'dir'), mkdir(folder); end
  ply = @(body) ['ply' 10 'format ascii 1.0' 10 'element vertex 2' 10 'property float x' 10 ...
                 'property float y' 10 'property float z' 10 body];
  files = {
    'good.ply',      ply(['element face 1' 10 'property list uchar int vertex_indices' 10 'end_header' 10 ...
                          '0 0 0' 10 '1 0 0' 10 '3 0 1 1' 10]), 'ok', ''
    'good.xyz',      ['1 2 3 0 0 1' 10 '4 5 6 0 1 0' 10], 'ok', ''
    'good.pcd',      ['FIELDS x y z' 10 'SIZE 4 4 4' 10 'TYPE F F F' 10 'POINTS 1' 10 'DATA ascii' 10 '1 2 3' 10], 'ok', ''
    'empty.xyz',     '', 'ok', ''
    'empty.ply',     '', 'tavrin_read:malformed', 'line 1: a PLY file begins with the line ''ply''.'
    'short.ply',     ply(['end_header' 10 '1 2 3' 10 '4     ' 10]), 'tavrin_read:truncated', ...
                     'line 9: the data end inside item 1 of element vertex.'
    'huge.ply',      ['ply' 10 'format binary_little_endian 1.0' 10 'element vertex 1000000000000' 10 ...
                      'property double x' 10 'property double y' 10 'property double z' 10 'end_header' 10 'x'], ...
                     'tavrin_read:truncated', ['line 3: element vertex declares 1000000000000 items, but the 1 bytes ' ...
                                               'of data hold at most 0.']
    'word.ply',      ply(['end_header' 10 '1 2 3' 10 '4 z 6' 10]), 'tavrin_read:badNumber', ...
                     'line 9: ''z'' is not a number (y of item 1 of element vertex).'
    'range.off',     ['OFF' 10 '3 1 0' 10 '0 0 0' 10 '0 0 0' 10 '0 0 0' 10 '3 0 1 5' 10], 'tavrin_read:faceIndex', ...
                     'line 6: a face names vertex 5, but the file has 3 vertices (0 to 2).'
    'binary.off',    ['OFF BINARY' 10], 'tavrin_read:unsupported', 'line 1: binary OFF (the text form is read).'
    'packed.pcd',    ['FIELDS x y z' 10 'SIZE 4 4 4' 10 'TYPE F F F' 10 'POINTS 1' 10 'DATA binary_compressed' 10], ...
                     'tavrin_read:unsupported', 'line 5: DATA binary_compressed is not read; save the cloud as ascii or binary.'
    'four.xyz',      ['1 2 3 4' 10], 'tavrin_read:malformed', ...
                     'line 1: a line of 4 numbers; XYZ lines hold 3 (x y z) or 6 (x y z nx ny nz).'
    'numbers.dat',   ['1 2 3' 10], 'tavrin_read:unknownFormat', ...
                     'cannot tell its format: give one (''ply'', ''off'', ''xyz'' or ''pcd'').'
    'binary.bin',    char([0 255 1 2 13 10 0]), 'tavrin_read:unknownFormat', ''
    'faces.ply',     ply(['element face 400000000000000000' 10 'end_header' 10 '0 0 0' 10 '1 0 0' 10]), 'ok', ''
  };
  cases = {};
  for k = 1:rows(files)
    name = fullfile(folder, files{k, 1});
    fid = fopen(name, 'w');
    fwrite(fid, files{k, 2}, 'uint8');
    fclose(fid);
    message = files{k, 4};
    if ~isempty(message), message = [name ': ' message]; end
    cases{end + 1} = call(files{k, 1}, 3, {name}, files{k, 3}, message);
  end
  good = {fullfile(folder, 'good.ply')};
  usage = 'Usage: [P, F, N] = tavrin_read(filename) or tavrin_read(filename, ''Format'', format).';
  cases{end + 1} = call('0 arguments', 1, {}, 'tavrin_read:usage', usage);
  cases{end + 1} = call('4 outputs', 4, good, 'tavrin_read:usage', usage);
  for nout = 0:3
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  % Names that are not a file name, or name no readable file.
  name_rule = 'filename must be a row of 1 to 4096 characters, none of them NUL.';
  missing = fullfile(folder, 'missing.ply');
  names = {
    '[]', [], 'tavrin_read:invalidFileName', name_rule
    'empty text', '', 'tavrin_read:invalidFileName', name_rule
    'number', 3, 'tavrin_read:invalidFileName', name_rule
    'cell', {good{1}}, 'tavrin_read:invalidFileName', name_rule
    'two rows', [good{1}; good{1}], 'tavrin_read:invalidFileName', name_rule
    'column', good{1}', 'tavrin_read:invalidFileName', name_rule
    'NUL inside', [good{1} char(0) 'x'], 'tavrin_read:invalidFileName', name_rule
    'too long', repmat('a', 1, 5000), 'tavrin_read:invalidFileName', name_rule
    'int8 codes', int8(good{1}), 'tavrin_read:invalidFileName', name_rule
    'struct', struct('name', good{1}), 'tavrin_read:invalidFileName', name_rule
    'missing', missing, 'tavrin_read:cannotOpen', [missing ': cannot open it: No such file or directory.']
    'directory', folder, 'tavrin_read:cannotOpen', [folder ': it is a directory.']
    'device', '/dev/zero', 'tavrin_read:cannotOpen', '/dev/zero: it is not a regular file.'
    'shell text', ['$(touch ' folder '/ran); `touch ' folder '/ran` | true'], 'tavrin_read:cannotOpen', ''
    'long missing', [folder '/' repmat('b', 1, 4000)], 'tavrin_read:cannotOpen', ''
  };
  for k = 1:rows(names)
    cases{end + 1} = call(['file name: ' names{k, 1}], 1, {names{k, 2}}, names{k, 3}, names{k, 4});
  end
  % A link to a pipe: opening it for reading would wait for a writer.
  fifo = fullfile(folder, 'pipe');
  link = fullfile(folder, 'pipe.ply');
  [~, ~] = unlink(link);
  [~, ~] = unlink(fifo);
  mkfifo(fifo, 600);  % octal digits
  symlink(fifo, link);
  cases{end + 1} = call('file name: a link to a pipe', 1, {link}, 'tavrin_read:cannotOpen', ...
                        [link ': it is not a regular file.']);
  format_rule = 'Format must be ''ply'', ''off'', ''xyz'' or ''pcd''.';
  formats = {'ply', 'ok'; 'PLY', 'ok'; 'off', 'tavrin_read:malformed'; 'xyz', 'tavrin_read:malformed'; ...
             'pcd', 'tavrin_read:malformed'; 'obj', 'tavrin_read:invalidFormat'; '', 'tavrin_read:invalidFormat'; ...
             3, 'tavrin_read:invalidFormat'; {'ply'}, 'tavrin_read:invalidFormat'; ['ply'; 'off'], ...
             'tavrin_read:invalidFormat'; true, 'tavrin_read:invalidFormat'; [], 'tavrin_read:invalidFormat'};
  for k = 1:rows(formats)
    message = '';
    if strcmp(formats{k, 2}, 'tavrin_read:invalidFormat'), message = format_rule; end
    cases{end + 1} = call(sprintf('Format %d', k), 3, [good, {'Format', formats{k, 1}}], formats{k, 2}, message);
  end
  options = {
    'odd pairs', [good, {'Format'}], 'tavrin_read:usage', 'Options must come in name-value pairs.'
    'unknown option', [good, {'Foo', 'ply'}], 'tavrin_read:unknownOption', 'Unknown option ''Foo''.'
    'number for a name', [good, {1, 'ply'}], 'tavrin_read:unknownOption', 'Option names must be strings.'
    'struct of options', [good, {struct('format', 'ply')}], 'ok', ''
    'struct: unknown', [good, {struct('Foo', 1)}], 'tavrin_read:unknownOption', 'Unknown option ''Foo''.'
    'later pair wins', [good, {'Format', 'obj', 'Format', 'ply'}], 'ok', ''
    'RemoveNonFinite true', [good, {'RemoveNonFinite', true}], 'ok', ''
    'RemoveNonFinite 0', [good, {'removenonfinite', 0}], 'ok', ''
    'RemoveNonFinite 2', [good, {'RemoveNonFinite', 2}], 'tavrin_read:invalidOption', ...
      'RemoveNonFinite must be true or false.'
    'RemoveNonFinite text', [good, {'RemoveNonFinite', 'yes'}], 'tavrin_read:invalidOption', ...
      'RemoveNonFinite must be true or false.'
    'RemoveNonFinite empty', [good, {'RemoveNonFinite', []}], 'tavrin_read:invalidOption', ...
      'RemoveNonFinite must be true or false.'
  };
  for k = 1:rows(options)
    cases{end + 1} = call(options{k, 1}, 3, options{k, 2}, options{k, 3}, options{k, 4});
  end
end

function folder = tavrin_read_folder()
  folder = fullfile(tempdir, sprintf('tavrin_read_sweep_%d', getpid()));
end

% --- tavrin_features -------------------------------------------------------

function cases = tavrin_features_cases()
  P = [0 0 0; 1 0 0; 0 1 0; 1 1 0.2; 2 0 0.1; 0 2 0.3; 2 2 0; 1 2 0.1; 2 1 0.2; 0.5 0.5 0.5];
  good = {P, 'Radius', 1.5};
  cases = {};
  cases{end + 1} = call('0 arguments', 1, {}, 'tavrin_features:usage');
  cases{end + 1} = call('3 outputs', 3, good, 'tavrin_features:usage');
  for nout = 0:2
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  % Points of any real numeric class count by value; nothing else does.
  bad = bad_classes(P);
  for b = 1:rows(bad)
    expect = 'tavrin_features:invalidPoints';
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s P', bad{b, 1}), 2, with(good, 1, bad{b, 2}), expect);
  end
  % The scalar options: numbers of any real class, [] for the default.
  options = {'Radius', 'tavrin_features:invalidRadius'; 'NormalRadius', 'tavrin_features:invalidNormalRadius'; ...
             'MaxNeighbours', 'tavrin_features:invalidMaxNeighbours'; ...
             'NormalNeighbours', 'tavrin_features:invalidNormalNeighbours'};
  bad = bad_scalars();
  for o = 1:rows(options)
    for b = 1:rows(bad)
      v = bad{b, 2};
      expect = options{o, 2};
      if isnumeric(v) && isreal(v) && ~issparse(v) && (isempty(v) || v >= 1), expect = 'ok'; end
      cases{end + 1} = call(sprintf('%s %s', bad{b, 1}, options{o, 1}), 2, {P, options{o, 1}, v}, expect);
    end
    for v = {0, -1, NaN, 2.5, [1 2]}
      if any(strcmp(options{o, 1}, {'Radius', 'NormalRadius'})) && isequal(v{1}, 2.5), continue; end
      cases{end + 1} = call(sprintf('%s %s', options{o, 1}, num_label(v{1})), 2, {P, options{o, 1}, v{1}}, ...
                            options{o, 2});
    end
  end
  values = {
    'Radius', {1e-300, 1e300, Inf}, {'ok', 'ok', 'tavrin_features:invalidRadius'}
    'MaxNeighbours', {1, 2, Inf, 2^62}, {'ok', 'ok', 'ok', 'ok'}
    'Keys', {[1 2], int8(3), [], zeros(1, 0), 10, [1; 2], [10 10 1]}, {'ok', 'ok', 'ok', 'ok', 'ok', 'ok', 'ok'}
    'Keys', {0, 11, 1.5, NaN, -1, Inf}, repmat({'tavrin_features:keyOutOfRange'}, 1, 6)
    'Keys', {true, 'a', {1}, [1 2; 3 4], 1i, sparse(1)}, repmat({'tavrin_features:invalidKeys'}, 1, 6)
    'Normals', {P, single(P), -P}, {'ok', 'ok', 'ok'}
    'Normals', {P.', P(1:9, :), [P(1:9, :); NaN 0 0], P > 0, 'abc', P(:, 1:2), {P}}, ...
      repmat({'tavrin_features:invalidNormals'}, 1, 7)
  };
  for o = 1:rows(values)
    for v = 1:numel(values{o, 2})
      cases{end + 1} = call(sprintf('%s %d', values{o, 1}, v), 2, [good, values(o, 1), values{o, 2}(v)], ...
                            values{o, 3}{v});
    end
  end
  shapes = {
    'P 3-by-10', {P.'}, 'tavrin_features:transposedPoints'
    'P 10-by-2', {P(:, 1:2)}, 'tavrin_features:invalidPoints'
    'P 3-D', {cat(3, P, P)}, 'tavrin_features:invalidPoints'
    'P 0-by-3', {zeros(0, 3)}, 'ok'
    'P 0-by-0', {[]}, 'tavrin_features:invalidPoints'
    'P one point', {[1 2 3]}, 'tavrin_features:noSpacing'
    'P one point, radii', {[1 2 3], 'Radius', 1, 'NormalRadius', 1}, 'ok'
    'P coincident', {[1 2 3; 1 2 3]}, 'tavrin_features:noSpacing'
    'P NaN', {[P; NaN 0 0]}, 'tavrin_features:nonFinitePoints'
    'P -Inf', {[P; 0 -Inf 0]}, 'tavrin_features:nonFinitePoints'
    'P huge', {[P; 1e308 -1e308 1e308]}, 'ok'
    'P defaults', {P}, 'ok'
    'pairs: odd', {P, 'Radius'}, 'tavrin_features:usage'
    'pairs: no name', {P, 2, 3}, 'tavrin_features:unknownOption'
    'pairs: unknown', {P, 'Foo', 3}, 'tavrin_features:unknownOption'
    'struct of options', {P, struct('radius', 1, 'keys', 2)}, 'ok'
    'struct: unknown', {P, struct('Foo', 1)}, 'tavrin_features:unknownOption'
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 2, shapes{s, 2}, shapes{s, 3});
  end
  cases{end + 1} = setfield(call('TAVRIN_THREADS 0', 1, good, 'tavrin_features:invalidThreads'), 'threads', '0');
  cases{end + 1} = setfield(call('TAVRIN_THREADS 3', 2, good, 'ok'), 'threads', '3');
end

% --- tavrin_downsample -----------------------------------------------------

function cases = tavrin_downsample_cases()
  P = [0 0 0; 1 0 0; 0 1 0; 1 1 0.2; 2 0 0.1; 0.2 0.1 0];
  good = {P, 0.5};
  cases = {};
  for nargs = [0 1 3]
    args = [good, {1}];
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, args(1:nargs), 'tavrin_downsample:usage');
  end
  cases{end + 1} = call('4 outputs', 4, good, 'tavrin_downsample:usage');
  for nout = 0:3
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  bad = bad_classes(P);
  for b = 1:rows(bad)
    expect = 'tavrin_downsample:invalidPoints';
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s P', bad{b, 1}), 3, with(good, 1, bad{b, 2}), expect);
  end
  bad = bad_scalars();
  for b = 1:rows(bad)
    v = bad{b, 2};
    expect = 'tavrin_downsample:invalidVoxel';
    if isnumeric(v) && isreal(v) && ~issparse(v) && numel(v) == 1 && v > 0, expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s voxel', bad{b, 1}), 3, with(good, 2, v), expect);
  end
  for v = {0, -1, NaN, Inf, -Inf, [1 2]}
    cases{end + 1} = call(sprintf('voxel %s', num_label(v{1})), 3, with(good, 2, v{1}), ...
                          'tavrin_downsample:invalidVoxel');
  end
  shapes = {
    'P 1 column', {P(:, 1), 0.5}, 'ok'
    'P 2 columns', {P(:, 1:2), 0.5}, 'ok'
    'P 3-by-6', {P.', 0.5}, 'tavrin_downsample:transposedPoints'
    'P 1-by-6', {P(:, 1).', 0.5}, 'tavrin_downsample:transposedPoints'
    'P 6-by-4', {[P, P(:, 1)], 0.5}, 'tavrin_downsample:invalidPoints'
    'P 3-D', {cat(3, P, P), 0.5}, 'tavrin_downsample:invalidPoints'
    'P 0-by-2', {zeros(0, 2), 0.5}, 'ok'
    'P 0-by-0', {[], 0.5}, 'tavrin_downsample:invalidPoints'
    'P NaN', {[P; NaN 0 0], 0.5}, 'tavrin_downsample:nonFinitePoints'
    'P huge span', {[P; 1e308 -1e308 1e308], 1e-300}, 'ok'
    'voxel tiny', {P, realmin}, 'ok'
    'voxel huge', {P, realmax}, 'ok'
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 3, shapes{s, 2}, shapes{s, 3});
  end
end

% --- tavrin_correspond and tavrin_map_error ---------------------------------

function [V, F] = strip_mesh(nx, ny, bend)
  % A strip of nx-by-ny vertices, widening along x, rolled by bend radians.
  [i, j] = ndgrid(0:nx - 1, 0:ny - 1);
  x = 2 * i(:) / (nx - 1);  y = (0.6 + 0.2 * x) .* j(:) / (ny - 1);
  a = find(i(:) < nx - 1 & j(:) < ny - 1);
  F = [a, a + 1, a + nx + 1; a, a + nx + 1, a + nx];
  if bend == 0
    V = [x, y, zeros(size(x))];
  else
    R = 2 / bend;
    V = [R * sin(x / R), y, R * (1 - cos(x / R))];
  end
end

function cases = tavrin_correspond_cases()
  [VS, FS] = strip_mesh(8, 5, 0);
  [VM, FM] = strip_mesh(7, 6, 1);
  small = {'Samples', 10, 'Eigenpairs', 6, 'Scales', 8};
  good = [{VS, FS, VM, FM}, small];
  cases = {};
  for nargs = [0 1 2 3]
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, good(1:nargs), 'tavrin_correspond:usage');
  end
  cases{end + 1} = call('a number past the meshes', 1, [good(1:4), {1}], 'tavrin_correspond:unknownOption');
  cases{end + 1} = call('2 outputs', 2, good, 'tavrin_correspond:usage');
  cases{end + 1} = call('0 outputs', 0, good, 'ok');
  bad = bad_classes(VS);
  for b = 1:rows(bad)
    expect = 'tavrin_correspond:invalidVS';
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})), expect = ''; end
    cases{end + 1} = call(sprintf('%s VS', bad{b, 1}), 1, with(good, 1, bad{b, 2}), expect);
  end
  bad = bad_classes(FM);
  for b = 1:rows(bad)
    expect = 'tavrin_correspond:invalidFM';
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'uint64'})), expect = 'ok'; end
    if strcmp(bad{b, 1}, 'int8'), expect = ''; end
    cases{end + 1} = call(sprintf('%s FM', bad{b, 1}), 1, with(good, 4, bad{b, 2}), expect);
  end
  two = [FS; FS + rows(VS)];
  meshes = {
    'VS transposed', 1, VS.', 'tavrin_correspond:transposedVS'
    'VS 4 columns', 1, [VS, VS(:, 1)], 'tavrin_correspond:invalidVS'
    'VS NaN', 1, [VS(1:end - 1, :); NaN 0 0], 'tavrin_correspond:nonFiniteVS'
    'VM Inf', 3, [Inf 0 0; VM(2:end, :)], 'tavrin_correspond:nonFiniteVM'
    'VS 0-by-3', 1, zeros(0, 3), 'tavrin_correspond:tooFewVertices'
    'VS 2 rows', 1, VS(1:2, :), 'tavrin_correspond:tooFewVertices'
    'FS 2 columns', 2, FS(:, 1:2), 'tavrin_correspond:invalidFS'
    'FS 0-by-3', 2, zeros(0, 3), 'tavrin_correspond:noFaces'
    'FS out of range', 2, [FS(1:end - 1, :); 1 2 1000], 'tavrin_correspond:faceOutOfRange'
    'FS zero', 2, [0 1 2; FS(2:end, :)], 'tavrin_correspond:faceOutOfRange'
    'FS not whole', 2, [FS(1:end - 1, :); 1 2 3.5], 'tavrin_correspond:faceNotWhole'
    'FS repeated corner', 2, [FS; 1 1 2], 'tavrin_correspond:degenerateFace'
    'FS non-manifold', 2, [FS; FS(1, :)], ''
    'FM unreferenced', 4, FM(2:end, :), ''
    'FS two pieces', 2, two, ''
    'FM NaN', 4, [FM; NaN 1 2], ''
  };
  for m = 1:rows(meshes)
    cases{end + 1} = call(meshes{m, 1}, 1, with(good, meshes{m, 2}, meshes{m, 3}), meshes{m, 4});
  end
  cases{end + 1} = call('VS two pieces', 1, [{[VS; VS + 5], two, VM, FM}, small], ...
                        'tavrin_correspond:severalComponents');
  names = {'Samples', 'Eigenpairs', 'Scales', 'Neighbours', 'Sigma', 'MinDist', 'MaxGroups', 'MinSize', 'Anchors'};
  for n = 1:numel(names)
    for v = {0, -1, NaN, Inf, 2.5, [1 2], 'x', true}
      if strcmp(names{n}, 'MinDist') && isequal(v{1}, 0), continue; end
      expect = 'tavrin_correspond:invalidOption';
      if any(strcmp(names{n}, {'Sigma', 'MinDist'})) && isequal(v{1}, 2.5), expect = 'ok'; end
      label = 'x';
      if ~ischar(v{1}), label = num_label(v{1}); end
      cases{end + 1} = call(sprintf('%s %s', names{n}, label), 1, [good, {names{n}, v{1}}], expect);
    end
  end
  bad = bad_scalars();
  for b = 1:rows(bad)
    v = bad{b, 2};
    expect = 'tavrin_correspond:invalidOption';
    if isempty(v) && isnumeric(v), expect = 'ok'; end
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'uint8'})), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s Anchors', bad{b, 1}), 1, [good, {'Anchors', v}], expect);
  end
  others = {
    'Kind hks', {'Kind', 'HKS'}, 'ok'
    'Kind fpfh', {'Kind', 'fpfh'}, 'tavrin_correspond:invalidOption'
    'Kind 1', {'Kind', 1}, 'tavrin_correspond:invalidOption'
    'Kind column', {'Kind', ('wks')'}, 'tavrin_correspond:invalidOption'
    'Verbose 2', {'Verbose', 2}, 'tavrin_correspond:invalidOption'
    'unknown option', {'Foo', 1}, 'tavrin_correspond:unknownOption'
    'name without value', {'Anchors'}, 'tavrin_correspond:usage'
    'Eigenpairs as many as vertices', {'Eigenpairs', 40}, 'tavrin_correspond:tooFew'
    'Samples above the vertices', {'Samples', 100}, 'ok'
    'Neighbours above the samples', {'Neighbours', 50}, 'ok'
  };
  for k = 1:rows(others)
    cases{end + 1} = call(others{k, 1}, 1, [good, others{k, 2}], others{k, 3});
  end
  cases{end + 1} = call('struct of options', 1, {VS, FS, VM, FM, struct('Samples', 10, 'Eigenpairs', 6)}, 'ok');
  cases{end + 1} = call('struct: unknown', 1, {VS, FS, VM, FM, struct('Foo', 1)}, ...
                        'tavrin_correspond:unknownOption');
  cases{end + 1} = setfield(call('TAVRIN_THREADS 0', 1, good, 'tavrin_correspond:invalidThreads'), 'threads', '0');
  cases{end + 1} = setfield(call('TAVRIN_THREADS 3', 1, good, 'ok'), 'threads', '3');
end

function cases = tavrin_map_error_cases()
  [V, F] = strip_mesh(8, 5, 0);
  good = {V, F, [1 2 3], [3 2 1]};
  cases = {};
  for nargs = [0 1 2 3 5]
    args = [good, {1}];
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, args(1:nargs), 'tavrin_map_error:usage');
  end
  cases{end + 1} = call('2 outputs', 2, good, 'tavrin_map_error:usage');
  cases{end + 1} = call('0 outputs', 0, good, 'ok');
  bad = bad_classes([1 2 3]);
  for b = 1:rows(bad)
    expect = 'tavrin_map_error:invalidMap';
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s map', bad{b, 1}), 1, with(good, 3, bad{b, 2}), expect);
  end
  lists = {
    'map 0', 3, [0 2 3], 'tavrin_map_error:invalidMap'
    'map beyond', 3, [1 2 41], 'tavrin_map_error:invalidMap'
    'map 1.5', 3, [1 1.5 3], 'tavrin_map_error:invalidMap'
    'map NaN', 3, [1 NaN 3], 'tavrin_map_error:invalidMap'
    'map matrix', 3, [1 2; 3 4], 'tavrin_map_error:invalidMap'
    'map column', 3, [1; 2; 3], 'ok'
    'truth short', 4, [1 2], 'tavrin_map_error:invalidTruth'
    'truth -1', 4, [1 -1 2], 'tavrin_map_error:invalidTruth'
    'VS NaN', 1, [V(1:end - 1, :); NaN 0 0], 'tavrin_map_error:nonFiniteVS'
    'VS transposed', 1, V.', 'tavrin_map_error:transposedVS'
    'FS 2 columns', 2, F(:, 1:2), 'tavrin_map_error:invalidFS'
    'FS out of range', 2, [F; 1 2 1000], 'tavrin_map_error:faceOutOfRange'
    'FS degenerate', 2, [F; 1 1 2], 'tavrin_map_error:degenerateFace'
  };
  for k = 1:rows(lists)
    cases{end + 1} = call(lists{k, 1}, 1, with(good, lists{k, 2}, lists{k, 3}), lists{k, 4});
  end
  cases{end + 1} = call('both empty lists', 1, {V, F, [], []}, 'ok');
end

% --- tavrin_plot -----------------------------------------------------------

function cases = tavrin_plot_cases()
  % The spiral of tavrin_match's cases, matched; every call here fails
  % before a figure is made.
  a = 0.9 * (0:11)';
  P = [(0.1 + 0.05 * (0:11)') .* cos(a), (0.1 + 0.05 * (0:11)') .* sin(a)];
  M = [1:12; 1:12];
  r = tavrin_match(P, P + 1, M);
  good = {r, P, P + 1, M};
  cases = {};
  for nargs = 0:2
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, good(1:nargs), 'tavrin_plot:usage');
  end
  results = {'number', 1; 'empty', []; 'struct', struct('v', 1); 'struct array', [r r]; 'cell', {r}; ...
             'matches 3xK', setfield(r, 'matches', [r.matches; r.matches(1, :)]); ...
             'selected short', setfield(r, 'selected', r.selected(2:end))};
  for k = 1:rows(results)
    cases{end + 1} = call(['result ' results{k, 1}], 1, with(good, 1, results{k, 2}), 'tavrin_plot:invalidResult');
  end
  ids = {'', 'tavrin_plot:invalidP', 'tavrin_plot:invalidQ', 'tavrin_plot:invalidCandidates'};
  for k = 2:4
    bad = bad_classes(good{k});
    for b = 1:rows(bad)
      % Real numeric classes are drawn (as doubles); sparse candidates too.
      if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})) || (k == 4 && strcmp(bad{b, 1}, 'sparse'))
        continue;
      end
      % Text in the candidates' place reads as an option name.
      expect = ids{k};
      if k == 4 && strcmp(bad{b, 1}, 'char'), expect = 'tavrin_plot:usage'; end
      cases{end + 1} = call(sprintf('%s argument %d', bad{b, 1}, k), 1, with(good, k, bad{b, 2}), expect);
    end
  end
  shapes = {
    'P 1 column',        2, P(:, 1),                  'tavrin_plot:invalidP'
    'P 4 columns',       2, [P P],                    'tavrin_plot:invalidP'
    'P NaN',             2, [P(1:11, :); NaN 0],      'tavrin_plot:invalidP'
    'P 0x2',             2, zeros(0, 2),              'tavrin_plot:invalidP'
    'P too few',         2, P(1:5, :),                'tavrin_plot:invalidCandidates'
    'Q 3 columns',       3, [P P(:, 1)],              'tavrin_plot:invalidQ'
    'candidates 3xN',    4, [M; M(1, :)],             'tavrin_plot:invalidCandidates'
    'candidates 0',      4, [0 M(1, 2:end); M(2, :)], 'tavrin_plot:invalidCandidates'
    'candidates 1.5',    4, M + 0.5,                  'tavrin_plot:invalidCandidates'
    'candidates too few', 4, M(:, 1:3),               'tavrin_plot:invalidCandidates'
  };
  for s = 1:rows(shapes)
    cases{end + 1} = call(shapes{s, 1}, 1, with(good, shapes{s, 2}, shapes{s, 3}), shapes{s, 4});
  end
  options = {
    'odd count',     {'MaxLines'},           'tavrin_plot:usage'
    'name number',   {3, 1},                 'tavrin_plot:unknownOption'
    'name unknown',  {'Lines', 1},           'tavrin_plot:unknownOption'
    'MaxLines -1',   {'MaxLines', -1},       'tavrin_plot:invalidOption'
    'MaxLines NaN',  {'MaxLines', NaN},      'tavrin_plot:invalidOption'
    'MaxLines 1.5',  {'MaxLines', 1.5},      'tavrin_plot:invalidOption'
    'MaxLines [1 2]', {'MaxLines', [1 2]},   'tavrin_plot:invalidOption'
    'MaxLines char', {'MaxLines', '5'},      'tavrin_plot:invalidOption'
    'Title number',  {'Title', 5},           'tavrin_plot:invalidOption'
    'Title 2 lines', {'Title', ['ab'; 'cd']}, 'tavrin_plot:invalidOption'
    'Correct 2',     {'Correct', 2 * ones(1, 12)}, 'tavrin_plot:invalidOption'
    'Correct short', {'Correct', true(1, 3)}, 'tavrin_plot:invalidOption'
    'Correct cell',  {'Correct', {true}},    'tavrin_plot:invalidOption'
    'View 1',        {'View', 1},            'tavrin_plot:invalidOption'
    'View NaN',      {'View', [NaN 0]},      'tavrin_plot:invalidOption'
    'View char',     {'View', 'top'},        'tavrin_plot:invalidOption'
    'Parent number', {'Parent', pi},         'tavrin_plot:invalidOption'
    'Parent root',   {'Parent', 0},          'tavrin_plot:invalidOption'
  };
  for o = 1:rows(options)
    cases{end + 1} = call(['option ' options{o, 1}], 1, [good, options{o, 2}], options{o, 3});
  end
end

% --- tavrin_geodesics, tavrin_samples, tavrin_signatures -------------------

function [V, F] = mesh_grid()
  % A flat 4-by-4 grid of 16 vertices and 18 triangles.
  [x, y] = meshgrid(0:3);
  V = [x(:), y(:), 0.1 * x(:) .* y(:)];
  at = @(i, j) j * 4 + i + 1;
  F = zeros(0, 3);
  for j = 0:2
    for i = 0:2
      F(end + 1:end + 2, :) = [at(i, j), at(i + 1, j), at(i + 1, j + 1); at(i, j), at(i + 1, j + 1), at(i, j + 1)];
    end
  end
end

function cases = mesh_cases(name)
  % The calls each mesh entry shares (counts, V, F, the mesh's faults) and
  % those of its own third argument or options.
  [V, F] = mesh_grid();
  third = struct('tavrin_geodesics', {{[1 7]}}, 'tavrin_samples', {{5}}, 'tavrin_signatures', {{'Eigenpairs', 6}});
  extra = third.(name);
  good = [{V, F}, extra];
  most = struct('tavrin_geodesics', 1, 'tavrin_samples', 2, 'tavrin_signatures', 4).(name);
  id = @(m) [name ':' m];
  cases = {};
  for nargs = [0 1]
    cases{end + 1} = call(sprintf('%d arguments', nargs), 1, good(1:nargs), id('usage'));
  end
  cases{end + 1} = call(sprintf('%d outputs', most + 1), most + 1, good, id('usage'));
  for nout = 0:most
    cases{end + 1} = call(sprintf('%d outputs', nout), nout, good, 'ok');
  end
  bad = bad_classes(V);
  for b = 1:rows(bad)
    expect = id('invalidVertices');
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})), expect = ''; end
    cases{end + 1} = call(sprintf('%s V', bad{b, 1}), 1, with(good, 1, bad{b, 2}), expect);
  end
  bad = bad_classes(F);
  for b = 1:rows(bad)
    expect = id('invalidFaces');
    if any(strcmp(bad{b, 1}, {'int32', 'single', 'int8', 'uint64'})), expect = 'ok'; end
    cases{end + 1} = call(sprintf('%s F', bad{b, 1}), 1, with(good, 2, bad{b, 2}), expect);
  end
  two_V = [V; V + 10];
  two_F = [F; F + 16];
  meshes = {
    'V transposed', {V.', F}, id('transposedVertices')
    'V 16-by-2', {V(:, 1:2), F}, id('invalidVertices')
    'V NaN', {[V(1:15, :); NaN 0 0], F}, id('nonFiniteVertex')
    'V Inf', {[Inf 0 0; V(2:end, :)], F}, id('nonFiniteVertex')
    'F transposed', {V, F.'}, id('transposedFaces')
    'F 18-by-2', {V, F(:, 1:2)}, id('invalidFaces')
    'F NaN', {V, [F; NaN 1 2]}, id('faceNotWhole')
    'F 1.5', {V, [F; 1.5 2 3]}, id('faceNotWhole')
    'F 0', {V, [F; 0 1 2]}, id('faceOutOfRange')
    'F 17', {V, [F; 1 2 17]}, id('faceOutOfRange')
    'F -1', {V, [F; -1 2 3]}, id('faceOutOfRange')
    'F 2^53', {V, [F; 2^53 2 3]}, id('faceOutOfRange')
    'F empty', {V, zeros(0, 3)}, id('noFaces')
    'V empty', {zeros(0, 3), zeros(0, 3)}, id('tooFewVertices')
    'V two rows', {V(1:2, :), [1 2 1]}, id('tooFewVertices')
    'repeated corner', {V, [F; 1 1 2]}, id('degenerateFace')
    'collinear corners', {V, [F; 1 2 3]}, id('degenerateFace')
    'edge on three faces', {[V; 0.5 0.5 1], [F; 1 6 17]}, id('nonManifoldEdge')
    'unreferenced vertex', {[V; 9 9 9], F}, id('unreferencedVertex')
    'two components', {two_V, two_F}, id('severalComponents')
    'one triangle', {V(1:3, :) + [0 0 0; 0 0 0; 0 1 0], [1 2 3]}, ''
  };
  for m = 1:rows(meshes)
    cases{end + 1} = call(meshes{m, 1}, 1, [meshes{m, 2}, extra], meshes{m, 3});
  end
  switch name
    case 'tavrin_geodesics'
      for s = {0, 17, 1.5, NaN, Inf, -1, [1 NaN]}
        cases{end + 1} = call(sprintf('source %s', num_label(s{1})), 1, {V, F, s{1}}, id('sourceOutOfRange'));
      end
      for s = {{'cell', {1}}, {'logical', true}, {'char', '1'}, {'complex', 1 + 2i}, {'matrix', [1 2; 3 4]}}
        cases{end + 1} = call(sprintf('%s sources', s{1}{1}), 1, {V, F, s{1}{2}}, id('invalidSources'));
      end
      cases{end + 1} = call('no sources', 1, {V, F, zeros(1, 0)}, 'ok');
      cases{end + 1} = call('int8 sources', 1, {V, F, int8([3 4])}, 'ok');
      cases{end + 1} = call('every source', 1, {V, F, 1:16}, 'ok');
      c = call('8 threads', 1, good, 'ok');
      c.threads = '8';
      cases{end + 1} = c;
      c = call('threads x', 1, good, id('invalidThreads'));
      c.threads = 'x';
      cases{end + 1} = c;
    case 'tavrin_samples'
      bad = bad_scalars();
      for b = 1:rows(bad)
        v = bad{b, 2};
        expect = id('invalidK');
        if any(strcmp(bad{b, 1}, {'int32', 'single', 'uint8'})), expect = 'ok'; end
        cases{end + 1} = call(sprintf('%s k', bad{b, 1}), 2, {V, F, v}, expect);
      end
      for k = {0, 17, 2.5, NaN, Inf, -1}
        cases{end + 1} = call(sprintf('k %s', num_label(k{1})), 2, {V, F, k{1}}, id('invalidK'));
      end
      cases{end + 1} = call('k 16', 2, {V, F, 16}, 'ok');
    case 'tavrin_signatures'
      cases{end + 1} = call('defaults', 4, {V, F}, 'ok');
      cases{end + 1} = call('struct', 4, {V, F, struct('kind', 'hks', 'eigenpairs', 15, 'scales', 3)}, 'ok');
      cases{end + 1} = call('unknown option', 1, {V, F, 'Radius', 2}, id('unknownOption'));
      cases{end + 1} = call('name without value', 1, {V, F, 'Kind'}, id('usage'));
      for k = {'fpfh', '', 3, {'hks'}, ['hks'; 'wks']}
        cases{end + 1} = call(sprintf('Kind %s', class(k{1})), 1, {V, F, 'Kind', k{1}}, id('invalidKind'));
      end
      for n = {0, 1, 16, 2.5, NaN, Inf, 'a', true, [2 3]}
        cases{end + 1} = call(sprintf('Eigenpairs %s', class(n{1})), 1, {V, F, 'Eigenpairs', n{1}}, ...
                              id('invalidEigenpairs'));
      end
      for m = {0, 2.5, NaN, Inf, -3, 'a', true}
        cases{end + 1} = call(sprintf('Scales %s', class(m{1})), 1, {V, F, 'Scales', m{1}}, id('invalidScales'));
      end
      cases{end + 1} = call('Eigenpairs 15', 4, {V, F, 'Eigenpairs', 15, 'Scales', 1}, 'ok');
  end
end

function check_mesh_outputs(name, what, c, outputs)
  % The documented shapes of the mesh entries' outputs.
  if isempty(outputs), return; end
  nV = rows(c.args{1});
  switch name
    case 'tavrin_geodesics'
      expect = {[nV, numel(c.args{3})]};
    case 'tavrin_samples'
      k = double(c.args{3});
      expect = {[k 1], [k k]};
    case 'tavrin_signatures'
      n = NaN;
      if numel(outputs) >= 2, n = rows(outputs{2}); end
      expect = {[rows(outputs{1}), nV], [n 1], [nV n], [nV 1]};
  end
  for k = 1:numel(outputs)
    if ~isequal(size(outputs{k}), expect{k})
      error('sweep:output', '%s: output %d is %s, not %s', what, k, mat2str(size(outputs{k})), mat2str(expect{k}));
    end
  end
end
