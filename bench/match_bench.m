function match_bench()
% MATCH_BENCH  Figures of the matching layer against its targets.
%
%   MATCH_BENCH() prints, with the plug-ins and the matching layer on the path:
%     1. on partial, noisy, moved copies of five surfaces in five units
%        (overlap 0.3 to 0.7, noise of RMS 0.1 h and 0.3 h, candidates
%        from spin-image descriptors), with default parameters only, the
%        precision and recall of tavrin_match against the correct matches
%        the candidates contain, beside the first dense group alone with
%        the README's constants and with the spacing rule;
%        and the same on the sparse layout;
%     2. the same inputs scaled by 1e-3 and 1e3: how many selections differ;
%     3. candidates from random descriptors and from another shape: what
%        tavrin_match reports;
%     4. the kernel width of the spacing rule, Sigma = 1 / (c h)^2, for
%        c = 0.5, 1, 2;
%     5. the layer's overhead over the plug-ins it calls at N = 10000,
%        dense and sparse.
%   Targets: precision >= 0.95 and recall >= 0.8; the same selection in
%   every unit; a report, not a wrong answer, without correct candidates;
%   overhead <= 10 %. About three minutes.
%
%   See also TAVRIN_MATCH, MATCH_PROBLEM.

  warning('off', 'tavrin_match:weak');
  warning('off', 'tavrin_match:none');
  % The README's constants leave some payoffs all zero (tavrin says so).
  warning('off', 'tavrin:zeroPayoff');
  t_all = tic;
  shapes = {'wave', 'blob', 'terrain', 'shell', 'part'};
  overlaps = [0.3 0.5 0.7];
  noises = [0.1 0.3];

  fprintf('1. Default parameters (spacing rule: Sigma = 1/h^2, MinDist = h, Tolerance = h/2)\n');
  fprintf('   correct = the candidate names the model sample''s own scene sample\n');
  fprintf('%-8s %4s %5s %5s %7s | %-13s | %-13s | %-5s %4s %5s %5s\n', 'shape', 'ovl', 'noise', 'N', 'correct', ...
          'README consts', 'first group', 'status', 'sel', 'P', 'R');
  cases = {};
  totals = zeros(3, 4);                % per overlap: correct, selected, right, cases ok
  base = zeros(2, 3);                  % README constants / first group: correct, selected, right
  scaled_differ = 0;
  sweep_c = [0.5 1 2];
  sweep = zeros(numel(sweep_c), 3);
  sparse_totals = zeros(1, 3);
  seed = 0;
  for o = 1:numel(overlaps)
    for noise = noises
      for s = 1:numel(shapes)
        seed = seed + 1;
        p = match_problem(shapes{s}, overlaps(o), noise, seed);
        r = tavrin_match(p.P, p.Q, p.candidates);
        correct = nnz(p.is_true);
        right = nnz(p.is_true(r.selected));
        totals(o, :) = totals(o, :) + [correct, numel(r.selected), right, strcmp(r.status, 'ok')];
        % The first dense group alone: the README's constants, then the rule.
        g_readme = first_group(p, 400, 0.05);
        g_rule = first_group(p, r.params.sigma, r.params.min_dist);
        base(1, :) = base(1, :) + [correct, numel(g_readme), nnz(p.is_true(g_readme))];
        base(2, :) = base(2, :) + [correct, numel(g_rule), nnz(p.is_true(g_rule))];
        fprintf('%-8s %4.1f %5.2f %5d %7d | %s | %s | %-5s %4d %5s %5s\n', shapes{s}, overlaps(o), noise, ...
                size(p.candidates, 2), correct, pr(g_readme, p.is_true), pr(g_rule, p.is_true), ...
                r.status, numel(r.selected), ratio(right, numel(r.selected)), ratio(right, correct));
        % The sparse path (pairloom_sparse, best of five starts per group).
        q = tavrin_match(p.P, p.Q, p.candidates, 'Layout', 'sparse');
        sparse_totals = sparse_totals + [correct, numel(q.selected), nnz(p.is_true(q.selected))];
        % Units.
        for f = [1e-3 1e3]
          q = tavrin_match(f * p.P, f * p.Q, p.candidates);
          scaled_differ = scaled_differ + ~isequal(q.selected, r.selected);
        end
        % Kernel width.
        for c = 1:numel(sweep_c)
          q = tavrin_match(p.P, p.Q, p.candidates, 'Sigma', 1 / (sweep_c(c) * r.params.spacing) ^ 2);
          sweep(c, :) = sweep(c, :) + [correct, numel(q.selected), nnz(p.is_true(q.selected))];
        end
      end
    end
  end
  fprintf('\n   overlap  cases ok  correct  selected  precision  recall   (targets: P >= 0.95, R >= 0.8)\n');
  for o = 1:numel(overlaps)
    fprintf('   %5.1f   %5d/%-3d %7d %9d %10s %7s\n', overlaps(o), totals(o, 4), numel(noises) * numel(shapes), ...
            totals(o, 1), totals(o, 2), ratio(totals(o, 3), totals(o, 2)), ratio(totals(o, 3), totals(o, 1)));
  end
  all_ = sum(totals, 1);
  fprintf('   all     %5d/%-3d %7d %9d %10s %7s\n', all_(4), size(totals, 1) * numel(noises) * numel(shapes), ...
          all_(1), all_(2), ratio(all_(3), all_(2)), ratio(all_(3), all_(1)));
  fprintf('   the same on the sparse layout (''Layout'', ''sparse''):         precision %s, recall %s\n', ...
          ratio(sparse_totals(3), sparse_totals(2)), ratio(sparse_totals(3), sparse_totals(1)));
  fprintf('   first dense group, README constants (sigma 400, min_dist 0.05): precision %s, recall %s\n', ...
          ratio(base(1, 3), base(1, 2)), ratio(base(1, 3), base(1, 1)));
  fprintf('   first dense group, spacing rule:                              precision %s, recall %s\n\n', ...
          ratio(base(2, 3), base(2, 2)), ratio(base(2, 3), base(2, 1)));

  fprintf('2. Units: inputs scaled by 1e-3 and 1e3: %d of %d selections differ from the unscaled one (target 0)\n\n', ...
          scaled_differ, 2 * seed);

  fprintf('3. Candidates with almost no correct match (target: a report, no selection)\n');
  wrong_answers = 0;
  for kind = {'random', 'other'}
    for s = 1:numel(shapes)
      p = match_problem(shapes{s}, 0.5, 0.1, 100 + s, kind{1});
      r = tavrin_match(p.P, p.Q, p.candidates);
      wrong = nnz(~p.is_true(r.selected));
      wrong_answers = wrong_answers + (wrong > 0);
      fprintf('   %-6s %-8s correct %2d: %-4s %d selected (%d wrong): %s\n', kind{1}, shapes{s}, ...
              nnz(p.is_true), r.status, numel(r.selected), wrong, r.message);
    end
  end
  fprintf('   %d of %d runs selected wrong matches\n\n', wrong_answers, 2 * numel(shapes));

  fprintf('4. Kernel width: Sigma = 1/(c h)^2, MinDist = h, Tolerance = h/2, all cases of 1.\n');
  for c = 1:numel(sweep_c)
    fprintf('   c = %.1f: precision %s, recall %s\n', sweep_c(c), ratio(sweep(c, 3), sweep(c, 2)), ...
            ratio(sweep(c, 3), sweep(c, 1)));
  end
  fprintf('\n');

  fprintf('5. Overhead of the layer over the plug-ins it calls, N = 10000 (target <= 10 %%)\n');
  overhead('dense');
  overhead('sparse');
  fprintf('\nmatch_bench: %.0f s\n', toc(t_all));
end

function g = first_group(p, sigma, min_dist)
  % The single dense group of the pipeline without the matching layer.
  DS = distances(p.P);  DM = distances(p.Q);
  M = p.candidates;
  evalc('S = pairloom(M, DS, DM, sigma, zeros(1, size(DS, 1)), zeros(1, size(DM, 1)), min_dist);');
  N = size(M, 2);
  [~, ~, pop] = tavrin(S, ones(1, N) / N, 1e-7, max(10000, 20 * N));
  g = find(pop > 0);
end

function overhead(layout)
  % A sheet of 5000 scene samples, a moved part of 3400 as the model, and
  % 10000 candidates: the right one for about 11 % of the model samples,
  % the rest at random. The distances are given, so the layer's own time is
  % the total less pairloom (or pairloom_sparse) and the solver.
  rand('state', 3);  randn('state', 3);
  n = 5000;
  X = [2 * rand(n, 2) - 1, zeros(n, 1)];
  X(:, 3) = 0.3 * sin(2.3 * X(:, 1) + 0.7) .* cos(1.7 * X(:, 2) - 0.4);
  part = find(X(:, 1) > -0.2);
  part = part(1:min(end, 3400));
  nM = numel(part);
  [R, ~] = qr(randn(3));
  if det(R) < 0, R(:, 1) = -R(:, 1); end
  P = X;  Q = X(part, :) * R' + 0.5;
  C = [floor(rand(1, 4 * nM) * n) + 1; repmat(1:nM, 1, 4)];
  take = find(rand(1, nM) < 0.15);
  C(1, take) = part(take)';
  C = unique(C', 'rows', 'stable')';
  C = C(:, 1:10000);
  DS = distances(P);  DM = distances(Q);
  plugin = 'pairloom';
  if strcmp(layout, 'sparse')
    if exist('pairloom_sparse') == 3  %#ok<EXIST>
      plugin = 'pairloom_sparse';
    else
      plugin = 'pairloom + sparse_payoff_layout (pairloom_sparse not built)';
    end
  end
  t = tic;
  r = tavrin_match(P, Q, C, 'DS', DS, 'DM', DM, 'Layout', layout);
  total = toc(t);
  inside = r.timings.payoff + r.timings.solver;
  fprintf('   %-6s: total %.2f s = %s %.2f s + solver %.2f s + layer %.2f s: overhead %.1f %% (%s, %d selected)\n', ...
          layout, total, plugin, r.timings.payoff, r.timings.solver, total - inside, ...
          100 * (total - inside) / inside, r.status, numel(r.selected));
end

function D = distances(X)
  sq = sum(X .^ 2, 2);
  D = sqrt(max(bsxfun(@plus, sq, sq') - 2 * (X * X'), 0));
end

function s = pr(selected, is_true)
  right = nnz(is_true(selected));
  s = sprintf('%4d %4s %4s', numel(selected), ratio(right, numel(selected)), ratio(right, nnz(is_true)));
end

function s = ratio(a, b)
  if b == 0
    s = '-';
  else
    s = sprintf('%.2f', a / b);
  end
end
