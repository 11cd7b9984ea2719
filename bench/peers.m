function peers(sizes)
% PEERS  The plug-ins against the Octave code a user would write instead.
%
%   peers()        runs every comparison (scripts/bench.sh runs it)
%   peers('quick') the smallest sizes only
%
%   Needs pairloom, tavrin, tavrin_sparse and sparse_payoff_layout on the
%   path. For each plug-in and its peer (the vectorized Octave code written
%   from the same formulas) it checks that both select the same support,
%   then times both (best of a few runs) and prints the ratio, and the
%   peak memory of each: the rise of VmHWM (peak resident set, from
%   /proc/self/status) above the resident set at its start, after the peak
%   is reset through /proc/self/clear_refs. Inputs and outputs that live on
%   afterwards are included in that rise (S for the payoff builders).
  if nargin < 1, sizes = 'full'; end
  quick = strcmp(sizes, 'quick');
  rand('seed', 7); randn('seed', 7);  % the same inputs from run to run
  table = {};

  % --- payoff builder ---
  m = 3000;
  P = rand(m, 3);
  Q = P + 0.01 * randn(m, 3);
  DS = distances(P);
  DM = distances(Q);
  sigma = 4; min_dist = 0.02;
  Ns = [1000 4000 8000];
  if quick, Ns = 1000; end
  for N = Ns
    cm = randi(m, 2, N);
    [S, t1, m1] = measure(@() quiet_pairloom(cm, DS, DM, sigma, min_dist), 3);
    [S2, t2, m2] = measure(@() payoff_peer(cm, DS, DM, sigma, min_dist), 2);
    same = isequal(S > 0, S2 > 0);
    table(end+1, :) = {sprintf('pairloom N=%d', N), 'vectorized Octave', t1, t2, m1, m2, same, ...
                       sprintf('max |dS| %.1e', max(abs(S(:) - S2(:))))};
    clear S2;
    if N == 1000 || N == 4000, A.(sprintf('n%d', N)) = S; end
    clear S;
  end

  % --- dense solver against its Octave loop and against replicator dynamics ---
  toll = 1e-6;
  ns = [1000 4000];
  if quick, ns = 1000; end
  for n = ns
    S = A.(sprintf('n%d', n));
    x0 = ones(1, n);  % tavrin takes n from the columns of x
    [out, t1, m1] = measure(@() run_tavrin(S, x0, toll), 3);
    [out2, t2, m2] = measure(@() dense_peer(S, x0, toll), 1);
    table(end+1, :) = {sprintf('tavrin n=%d (%d steps)', n, out.iters), 'Octave loop', t1, t2, m1, m2, ...
                       isequal(out.support, out2.support), sprintf('|support| %d', numel(out.support))};
    % tavrin_sparse on the same payoff, from the heaviest strategy of
    % tavrin's equilibrium (a vertex start needs a strategy to start from).
    [r, c, v, lookup] = sparse_payoff_layout(S);
    [~, b] = max(out.x);
    [outs, ts, ms] = measure(@() run_tavrin_sparse(r, c, v, lookup, n, b, toll), 3);
    clear r c v lookup;
    [rep, t3, m3] = measure(@() replicator(S, toll, 20), 1);
    table(end+1, :) = {sprintf('tavrin n=%d', n), sprintf('replicator (%d iters%s)', rep.iters, rep.capped), t1, t3, m1, m3, ...
                       isequal(out.support, rep.support), sprintf('err %.1e vs %.1e', out.err, rep.err)};
    table(end+1, :) = {sprintf('tavrin_sparse n=%d (%d steps)', n, outs.iters), sprintf('replicator (%d iters%s)', rep.iters, rep.capped), ...
                       ts, t3, ms, m3, isequal(outs.support, rep.support), sprintf('err %.1e vs %.1e', outs.err, rep.err)};
  end
  clear A S;

  % --- sparse solver against host-sparse column extraction ---
  ns = [1e4 1e5 1e6];
  if quick, ns = 1e4; end
  for n = ns
    Asp = random_sparse(n, 10);
    [r, c, v, lookup] = sparse_payoff_layout(Asp);
    % A fixed count of steps (toll 0): from a vertex these payoffs reach an
    % equilibrium within a few steps, which would time the calls' set-up.
    b = floor(n / 3);
    steps = 200;
    [out, t1, m1] = measure(@() run_tavrin_sparse(r, c, v, lookup, n, b, 0, steps), 3);
    clear r c v lookup;
    [out2, t2, m2] = measure(@() sparse_peer(Asp, b, 0, steps), 2);
    table(end+1, :) = {sprintf('tavrin_sparse n=%d (%d steps)', n, out.iters), 'Octave sparse columns', ...
                       t1, t2, m1, m2, isequal(out.support, out2.support), sprintf('nnz %d', nnz(Asp))};
    clear Asp;
  end

  printf('\n%-34s %-24s %10s %10s %8s %10s %10s %5s  %s\n', 'plug-in', 'peer', 'plug-in', 'peer', ...
         'ratio', 'mem', 'peer mem', 'same', 'note');
  for k = 1:rows(table)
    t = table(k, :);
    printf('%-34s %-24s %8.2fms %8.2fms %8.1f %8.1fMB %8.1fMB %5s  %s\n', t{1}, t{2}, 1e3 * t{3}, ...
           1e3 * t{4}, t{4} / t{3}, t{5} / 1024, t{6} / 1024, yesno(t{7}), t{8});
  end
  printf(['(ratio: peer time / plug-in time, best of the runs; mem: rise of VmHWM above the resident\n' ...
          ' set at the start of the call, in MB, outputs included; same: the same support)\n']);
end

% --- the plug-in calls ---

function S = quiet_pairloom(cm, DS, DM, sigma, min_dist)
  descr = zeros(1, rows(DS));
  evalc('S = pairloom(cm, DS, DM, sigma, descr, descr, min_dist);');
end

function out = run_tavrin(S, x0, toll)
  [it, err, pop] = tavrin(S, x0, toll, 1e6);
  out = struct('iters', it, 'err', err, 'x', pop, 'support', find(pop(:) > 0));
end

function out = run_tavrin_sparse(r, c, v, lookup, n, b, toll, cap)
  if nargin < 8, cap = 1e6; end
  [it, err, x] = tavrin_sparse(r, c, v, lookup, n, b, toll, cap);
  out = struct('iters', it, 'err', err, 'support', find(x(:) > 0));
end

% --- the peers: what a user would write from the same formulas ---

function S = payoff_peer(cm, DS, DM, sigma, min_dist)
  s = fix(cm(1, :)); m = fix(cm(2, :));
  dS = DS(s, s);             % dS(q, p) = DS(s_q, s_p)
  dM = DM(m, m);
  S = exp((dS - dM) .^ 2 * -sigma);
  S(dS < min_dist | dM < min_dist) = 0;
  S(s' == s | m' == m) = 0;  % conflicts, the diagonal included
end

function [err, g, d] = selection_pass(x, y)
  % The equilibrium error of x, and the gain and index of the chosen step.
  [hi, hi_i] = max(y);
  sup = find(x > 0);
  [lo, k] = min(y(sup)); lo_i = sup(k);
  s = y' * x;
  t = min(x, s - y);
  err = t' * t;
  if s - lo > hi - s, g = lo - s; d = lo_i; else g = hi - s; d = hi_i; end
end

function out = dense_peer(A, x, toll)
  x = x(:);
  x(x < 0 | isnan(x)) = 0;
  x = x / sum(x);
  y = A * x;
  tt = toll * toll;
  iters = 0;
  while true
    [err, g, d] = selection_pass(x, y);
    if tt > err, break; end
    c = (A(d, d) - y(d)) - g;
    [delta, zeroing] = step_size(g, c, x(d));
    x = x * (1 - delta);
    if zeroing, x(d) = 0; else x(d) = x(d) + delta; end
    x(x < 0) = 0;
    x = x / sum(x);
    y = (A(:, d) - y) * delta + y;
    iters++;
  end
  out = struct('iters', iters, 'err', err, 'support', find(x(:) > 0));
end

function out = sparse_peer(A, b, toll, cap)
  n = rows(A);
  x = zeros(n, 1); x(b) = 1;
  y = full(A(:, b));
  tt = toll * toll;
  iters = 0;
  while true
    [err, g, d] = selection_pass(x, y);
    if tt > err || iters >= cap, break; end
    c = -y(d) - g;
    [delta, zeroing] = step_size(g, c, x(d));
    x = x * (1 - delta);
    if zeroing, x(d) = 0; else x(d) = x(d) + delta; end
    x(x < 0) = 0;
    x = x / sum(x);
    [r, ~, v] = find(A(:, d));  % the host's sparse column of d
    y = y - y * delta;
    y(r) = y(r) + v * delta;
    iters++;
  end
  out = struct('iters', iters, 'err', err, 'support', find(x(:) > 0));
end

function [delta, zeroing] = step_size(g, c, xd)
  if g >= 0
    zeroing = false; delta = 1;
    if c < 0, delta = min(1, max(0, -g / c)); end
  else
    m = xd / (xd - 1); delta = m; zeroing = true;
    if c < 0
      t = -g / c;
      if t > m, delta = t; zeroing = false; end
      delta = min(delta, 0);
    end
  end
end

% Discrete replicator dynamics x <- x.*(A*x)/(x'*A*x) from the barycenter,
% until the same equilibrium error sum(min(x, s - A*x).^2) is below toll^2,
% or until seconds have passed: then the run is marked capped, and its time
% (and the ratio) is a lower bound of the time to that error.
function out = replicator(A, toll, seconds)
  n = rows(A);
  x = ones(n, 1) / n;
  tt = toll * toll;
  t0 = tic;
  iters = 0;
  capped = '';
  while true
    y = A * x;
    s = x' * y;
    t = min(x, s - y);
    err = t' * t;
    if tt > err, break; end
    if toc(t0) > seconds, capped = ', capped'; break; end
    x = x .* y / s;
    iters++;
  end
  out = struct('iters', iters, 'err', err, 'support', find(x(:) > toll), 'capped', capped);
end

% --- inputs ---

function D = distances(P)
  G = P * P';
  q = diag(G);
  D = sqrt(max(q + q' - 2 * G, 0));
  D(1:rows(D)+1:end) = 0;
end

% Symmetric, zero diagonal, about 2*half stored entries per column.
function A = random_sparse(n, half)
  j = repmat((1:n)', half, 1);
  i = randi(n - 1, n * half, 1);
  i = i + (i >= j);
  v = rand(n * half, 1);
  A = sparse([i; j], [j; i], [v; v], n, n);
end

% --- timing and memory ---

function [out, best, peak_kb] = measure(f, runs)
  best = inf;
  for r = 1:runs
    clear out;
    reset_peak();
    base = status_kb('VmRSS');
    t0 = tic;
    out = f();
    best = min(best, toc(t0));
    peak_kb = status_kb('VmHWM') - base;
  end
end

function reset_peak()
  fid = fopen('/proc/self/clear_refs', 'w');
  if fid >= 0, fprintf(fid, '5'); fclose(fid); end
end

function kb = status_kb(field)
  s = fileread('/proc/self/status');
  t = regexp(s, [field ':\s*(\d+)'], 'tokens', 'once');
  kb = str2double(t{1});
end

function s = yesno(b)
  if b, s = 'yes'; else s = 'NO'; end
end
