function octave_cases(in_file, out_file)
  % OCTAVE_CASES  Runs the Python tests' case table through the plug-ins.
  %
  %   octave_cases(IN_FILE, OUT_FILE) reads the cases that the Python tests
  %   wrote to IN_FILE (JSON; every input an array of num2hex strings,
  %   column by column, with its shape), runs each through pairloom,
  %   tavrin, sparse_payoff_layout and tavrin_sparse, and writes every
  %   output as num2hex strings to OUT_FILE. Indices arrive 0-based, as
  %   Python holds them, and are converted here.
  cases = jsondecode(fileread(in_file));
  if isstruct(cases), cases = num2cell(cases); end
  results = cell(numel(cases), 1);
  for k = 1:numel(cases)
    c = cases{k};
    switch c.kind
      case 'pairloom'
        r = struct('S', pairloom_of(c));
      case 'dense'
        % Python's row i is Octave's column i: the plug-in gets A.'.
        [iters, err, pop] = tavrin(value(c.A).', value(c.x), value(c.toll), value(c.max_iters));
        r = struct('iters', iters, 'err', err, 'pop', pop);
      case 'sparse'
        [rows, cols, vals, lookup] = sparse_payoff_layout(value(c.S), value(c.threshold));
        r = sparse_run(rows, cols, vals, lookup, c);
      case 'layout'
        r = sparse_run(int32(value(c.rows)), int32(value(c.cols)), value(c.vals), int32(value(c.lookup)), c);
      case 'pipeline'
        S = pairloom_of(c);
        N = rows_of(S);
        [iters, err, pop] = tavrin(S, ones(1, N) / N, value(c.toll), value(c.max_iters));
        [rows, cols, vals, lookup] = sparse_payoff_layout(S, value(c.threshold));
        r = sparse_run(rows, cols, vals, lookup, c);
        r.S = S;
        r.dense_iters = iters;
        r.dense_err = err;
        r.dense_pop = pop;
      case 'pairloom_sparse'
        if exist('pairloom_sparse') ~= 3
          r = struct('unavailable', 1);
        else
          [rows, cols, vals, lookup] = pairloom_sparse((value(c.matches) + 1).', value(c.DS), value(c.DM), ...
                                                       value(c.sigma), value(c.min_dist), value(c.threshold), ...
                                                       value(c.max_dist));
          r = struct('rows', double(rows), 'cols', double(cols), 'vals', vals, 'lookup', double(lookup));
        end
      case 'candidates'
        [cm, dist] = tavrin_candidates(value(c.Sdescr).', value(c.Mdescr).', value(c.k), ...
                                       'Mutual', logical(value(c.mutual)), 'Ratio', value(c.ratio));
        r = struct('matches', cm.' - 1, 'dist', dist);
      case 'match'
        w = warning('off', 'all');
        m = tavrin_match(value(c.P), value(c.Q), (value(c.matches) + 1).', 'Layout', c.layout);
        warning(w);
        r = struct('selected', m.selected - 1, 'status', find(strcmp(m.status, {'ok', 'none', 'weak', 'degenerate'})) - 1, 'R', m.R, 't', m.t, ...
                   'residuals', m.residuals, 'tolerance', m.params.tolerance);
      case 'match_points'
        w = warning('off', 'all');
        m = tavrin_match(value(c.P), value(c.Q));
        warning(w);
        r = struct('selected', m.selected - 1, 'candidates', m.candidates.' - 1, ...
                   'status', find(strcmp(m.status, {'ok', 'none', 'weak', 'degenerate'})) - 1, 'R', m.R, 't', m.t, ...
                   'voxel', m.keypoints.voxel);
      case 'groups'
        if exist('tavrin_groups') == 0
          r = struct('unavailable', 1);
        else
          S = pairloom_of(c);
          cm = (value(c.matches) + 1).';
          [rows, cols, vals, lookup] = sparse_payoff_layout(S, 0);
          r = groups_of('dense', tavrin_groups(S, 'Candidates', cm));
          sparse = groups_of('sparse', tavrin_groups(rows, cols, vals, lookup, 'Candidates', cm));
          for name = fieldnames(sparse)'
            r.(name{1}) = sparse.(name{1});
          end
        end
      case 'read'
        % The message without the name Octave puts before a plug-in's.
        try
          if isempty(c.format)
            [P, F, N] = tavrin_read(c.path);
          else
            [P, F, N] = tavrin_read(c.path, 'Format', c.format);
          end
          r = struct('points', P, 'faces', F - 1, 'normals', N);
        catch err
          r = struct('error', double(regexprep(err.message, '^tavrin_read: ', '')));
        end
      case 'features'
        options = {};
        if ~isnan(value(c.radius)), options(end + 1:end + 2) = {'Radius', value(c.radius)}; end
        if ~isnan(value(c.normal_radius)), options(end + 1:end + 2) = {'NormalRadius', value(c.normal_radius)}; end
        if ~value(c.all_keys), options(end + 1:end + 2) = {'Keys', value(c.keys) + 1}; end
        if isfield(c, 'normals'), options(end + 1:end + 2) = {'Normals', value(c.normals)}; end
        [F, N] = tavrin_features(value(c.P), options{:});
        r = struct('F', F, 'N', N);
      case 'downsample'
        [K, owner, nearest] = tavrin_downsample(value(c.P), value(c.voxel));
        r = struct('K', K, 'owner', owner - 1, 'nearest', nearest - 1);
      case 'mesh'
        V = value(c.V);  F = value(c.F) + 1;
        D = tavrin_geodesics(V, F, value(c.sources) + 1);
        [samples, SD] = tavrin_samples(V, F, value(c.k));
        [S, values, vectors, mass] = tavrin_signatures(V, F, 'Kind', c.signature, 'Eigenpairs', value(c.eigenpairs), ...
                                                       'Scales', value(c.scales));
        r = struct('D', D, 'samples', samples - 1, 'SD', SD, 'S', S, 'values', values, 'vectors', vectors, ...
                   'mass', mass);
      case 'correspond'
        VS = value(c.VS);  FS = value(c.FS) + 1;
        s = warning('off', 'all');
        res = tavrin_correspond(VS, FS, value(c.VM), value(c.FM) + 1, 'Samples', value(c.samples), ...
                                'Eigenpairs', value(c.eigenpairs), 'Kind', c.kind_name);
        warning(s);
        e = tavrin_map_error(VS, FS, res.map, value(c.truth) + 1);
        r = struct('status', find(strcmp(res.status, {'ok', 'none', 'weak', 'degenerate'})) - 1, ...
                   'matches', res.matches.' - 1, 'sample_matches', res.sample_matches.' - 1, ...
                   'map', res.map - 1, 'cost', res.cost, 'error', e);
      otherwise
        error('octave_cases:kind', 'unknown case kind %s', c.kind);
    end
    out = struct('id', c.id);
    for name = fieldnames(r)'
      out.(name{1}) = hex_of(r.(name{1}));
    end
    results{k} = out;
  end
  fid = fopen(out_file, 'w');
  fprintf(fid, '%s', jsonencode(results));
  fclose(fid);
end

function S = pairloom_of(c)
  matches = value(c.matches);
  DS = value(c.DS);
  DM = value(c.DM);
  cm = (matches + 1).';                      % 0-based rows to 1-based columns
  if isempty(cm), cm = zeros(2, 0); end
  evalc(['S = pairloom(cm, DS, DM, value(c.sigma), zeros(1, rows_of(DS)), ' ...
         'zeros(1, rows_of(DM)), value(c.min_dist));']);
end

function r = sparse_run(rows, cols, vals, lookup, c)
  n = numel(lookup);
  [iters, err, x, energy] = tavrin_sparse(rows, cols, vals, lookup, n, value(c.start) + 1, ...
                                          value(c.toll), value(c.max_iters));
  r = struct('rows', double(rows), 'cols', double(cols), 'vals', vals, 'lookup', double(lookup), ...
             'iters', iters, 'err', err, 'pop', x, 'energy', energy);
  if strcmp(c.kind, 'layout')
    r = rmfield(r, {'rows', 'cols', 'vals', 'lookup'});
  end
end

function r = groups_of(path, g)
  % Each field concatenated over the groups, indices 0-based.
  r = struct();
  r.([path '_sizes']) = arrayfun(@(x) numel(x.matches), g(:)');
  r.([path '_matches']) = [g.matches] - 1;
  r.([path '_pop']) = [g.pop];
  r.([path '_payoff']) = [g.payoff];
  r.([path '_iters']) = [g.iters];
  r.([path '_err']) = [g.err];
  if strcmp(path, 'sparse')
    r.sparse_start = [g.start] - 1;
  end
end

function n = rows_of(a)
  n = size(a, 1);
end

function v = value(encoded)
  % An encoded input: shape and num2hex strings, column by column.
  shape = encoded.shape(:).';
  if isempty(encoded.hex)
    v = zeros(shape);
  else
    v = reshape(hex2num(char(encoded.hex)), shape);
  end
end

function h = hex_of(v)
  h = cellstr(num2hex(double(v(:))));
  if isempty(v), h = {}; end
end
