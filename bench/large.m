function large(which_case)
% LARGE  The large-problem pipeline and the payoff builders in Octave, with
% figures against their targets, each case in a fresh octave-cli (so that
% its peak resident memory is its own).
%
%   large()       runs every case and prints their lines (scripts/bench.sh)
%   large('quick') the cases of a few seconds each
%   large(CASE)   runs one case in this process and prints its lines
%
%   Cases:
%     n14000   nS = 700 scene samples, 19 wrong candidates per sample (N =
%              14000), sigma 50, min_dist 0.05: pairloom_sparse (threshold
%              0) then tavrin_sparse from a true match, on every core and on
%              one; pairloom against zeros(N) and the exp calls over the
%              threads; the dense path for comparison
%     n3500    pairloom at N = 3500 against zeros(N)
%     n100000  N = 100000 (nS = 5000, 80 % of them with a true match in the
%              model, 19 wrong candidates per sample), threshold 0.5:
%              pairloom_sparse, its peak memory, tavrin_sparse, precision
%              and recall against the true matches
%     order    nS = 5000, N = 20000, matches sorted by scene sample and in
%              random order: pairloom and pairloom_sparse
%     convert  sparse_payoff_layout on a full S of N = 14000 against find(S)
%     convert_memory, pairloom_memory
%              the peak memory of sparse_payoff_layout and of pairloom on a
%              3.2 GB S (N = 20000)
%     hugetlb  zeros(6000), zeros(N) and pairloom at N = 14000, run once
%              without and once with GLIBC_TUNABLES=glibc.malloc.hugetlb=1
%
%   Memory: the rise of VmHWM (/proc/self/status) during the call above the
%   resident set before it, after the peak is reset through
%   /proc/self/clear_refs; the inputs were resident before.
  if nargin < 1, which_case = 'all'; end
  switch which_case
    case {'all', 'full', 'quick'}
      cases = {'n14000', 'n3500', 'order', 'convert', 'hugetlb', 'n100000', 'convert_memory', 'pairloom_memory'};
      if strcmp(which_case, 'quick'), cases = {'n3500', 'n14000'}; end
      run_fresh(cases);
    case 'n14000', case_n14000();
    case 'n3500', case_against_zeros(175);
    case 'n100000', case_n100000();
    case 'order', case_order();
    case 'convert', case_convert();
    case 'convert_memory', case_convert_memory();
    case 'pairloom_memory', case_pairloom_memory();
    case 'hugetlb', case_hugetlb();
    case 'hugetlb_run', case_hugetlb_run();
    otherwise, error('large:case', 'large: no case "%s"', which_case);
  end
end

% --- running the cases in fresh processes --------------------------------------

function run_fresh(cases)
  for k = 1:numel(cases)
    printf('%s\n', fresh_output(cases{k}, ''));
  end
  printf(['(ratios measured in one process; memory: the rise of the peak resident set during the call;\n' ...
          ' threads: every core of this machine, %d, unless marked)\n'], nproc());
end

function out = fresh_output(name, environment)
  % The output of large(name) in a new octave-cli with the same path.
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  paths = sprintf('addpath(''%s''); addpath(''%s'');', fileparts(which('pairloom_sparse')), ...
                  fileparts(mfilename('fullpath')));
  [status, out] = system(sprintf('%s %s --no-gui --norc --no-history --quiet --eval "%s large(''%s'');" 2>&1', ...
                                 environment, octave, paths, name));
  out = strtrim(regexprep(out, '(^|\n)error: ignoring const execution_exception[^\n]*', ''));
  if status ~= 0
    out = sprintf('%s: FAILED (%d)\n%s', name, status, out);
  end
end

% --- the cases ------------------------------------------------------------------

function case_n14000()
  pr = rigid_problem(700, 19, 1, 0.001, 1, 1);
  N = columns(pr.M);
  sigma = 50; min_dist = 0.05;
  [layout, t_sparse] = best_of(2, @() build_layout(pr, sigma, min_dist, 0, Inf));
  nnz_kept = numel(layout{3});
  start = find(pr.is_true, 1);
  [solved, t_solve] = best_of(2, @() solve_sparse(layout, N, start));
  printf('n14000: pairloom_sparse %.2f s (%d entries) + tavrin_sparse %.2f s (%d steps) = %.2f s [target <= 2 s: %s]; %s\n', ...
         t_sparse, nnz_kept, t_solve, solved.iters, t_sparse + t_solve, verdict(t_sparse + t_solve <= 2), ...
         quality(solved.x, pr.is_true));
  setenv('TAVRIN_THREADS', '1');
  [~, t_one] = best_of(1, @() build_layout(pr, sigma, min_dist, 0, Inf));
  setenv('TAVRIN_THREADS', '');
  printf('n14000: pairloom_sparse on one thread %.2f s (%.1f times every core''s)\n', t_one, t_one / t_sparse);
  clear layout;
  against_zeros(pr, sigma, min_dist, 'n14000');
  % The dense path: tavrin from the barycenter on pairloom's S.
  S = quiet_pairloom(pr, sigma, min_dist);
  t0 = tic; [iters, err, pop] = tavrin(S, ones(1, N) / N, 1e-7, 100000); t_dense = toc(t0);
  printf('n14000: the dense path, tavrin from the barycenter: %.2f s (%d steps); %s\n', t_dense, iters, ...
         quality(pop, pr.is_true));
end

function case_against_zeros(nS)
  pr = rigid_problem(nS, 19, 1, 0.001, 1, 1);
  against_zeros(pr, 50, 0.05, sprintf('n%d', columns(pr.M)));
end

function against_zeros(pr, sigma, min_dist, label)
  % pairloom against zeros(N), and the exp calls its pairs need over the
  % threads: the exp of a sample of exponents, timed and scaled.
  N = columns(pr.M);
  [~, t_zeros] = best_of(3, @() zeros(N));
  [~, t_pairloom] = best_of(3, @() quiet_pairloom(pr, sigma, min_dist));
  exps = N * (N - 1) / 2;
  e = -50 * rand(1e6, 1);
  [~, t_exp] = best_of(3, @() exp(e));
  t_exps = t_exp * exps / numel(e) / nproc();
  printf('%s: pairloom %.3f s, zeros(N) %.3f s, exp calls over %d threads %.3f s: %.2f times zeros(N) + exp [target <= 1.5: %s]\n', ...
         label, t_pairloom, t_zeros, nproc(), t_exps, t_pairloom / (t_zeros + t_exps), ...
         verdict(t_pairloom <= 1.5 * (t_zeros + t_exps)));
end

function case_n100000()
  pr = rigid_problem(5000, 19, 300, 0.001, 0.8, 2);
  N = columns(pr.M);
  inputs = 8 * (numel(pr.DS) + numel(pr.DM) + numel(pr.M));
  [layout, t_build, rise] = measured(@() build_layout(pr, 50, 0.05, 0.5, Inf));
  nnz_kept = numel(layout{3});
  ratio = (inputs + rise) / (inputs + 16 * nnz_kept);
  printf(['n100000: pairloom_sparse %.2f s [target <= 10 s: %s], %d entries, peak %.0f MB with the %.0f MB of ' ...
          'inputs: %.2f times inputs + 16 bytes per entry [target <= 1.5: %s]\n'], t_build, verdict(t_build <= 10), ...
         nnz_kept, (inputs + rise) / 2^20, inputs / 2^20, ratio, verdict(ratio <= 1.5));
  start = find(pr.is_true, 1);
  t0 = tic; solved = solve_sparse(layout, N, start); t_solve = toc(t0);
  printf('n100000: tavrin_sparse from a true match %.2f s (%d steps); %s\n', t_solve, solved.iters, ...
         quality(solved.x, pr.is_true));
end

function case_order()
  sorted = rigid_problem(5000, 3, 1, 0.001, 1, 3);
  shuffled = sorted;
  p = randperm(columns(sorted.M));
  shuffled.M = sorted.M(:, p);
  shuffled.is_true = sorted.is_true(p);
  [~, t_sorted] = best_of(2, @() quiet_pairloom(sorted, 50, 0.05));
  [~, t_random] = best_of(2, @() quiet_pairloom(shuffled, 50, 0.05));
  printf('order: pairloom N = 20000: sorted by scene sample %.2f s, random order %.2f s: %.2f [target <= 1.2: %s]\n', ...
         t_sorted, t_random, t_random / t_sorted, verdict(t_random <= 1.2 * t_sorted));
  [~, t_sorted] = best_of(2, @() build_layout(sorted, 50, 0.05, 0.5, Inf));
  [layout, t_random] = best_of(2, @() build_layout(shuffled, 50, 0.05, 0.5, Inf));
  printf('order: pairloom_sparse N = 20000 (%d entries): sorted %.2f s, random order %.2f s: %.2f [target <= 1.2: %s]\n', ...
         numel(layout{3}), t_sorted, t_random, t_random / t_sorted, verdict(t_random <= 1.2 * t_sorted));
end

function case_convert()
  pr = rigid_problem(700, 19, 1, 0.001, 1, 1);
  S = quiet_pairloom(pr, 50, 0.05);
  [out, t_layout] = best_of(2, @() layout_of(S));
  entries = numel(out{3});
  clear out;
  [~, t_find] = best_of(2, @() find_of(S));
  printf('convert: sparse_payoff_layout of a full S, N = 14000 (%d entries): %.2f s, find(S) %.2f s: %.2f times find [target <= 2: %s]\n', ...
         entries, t_layout, t_find, t_layout / t_find, verdict(t_layout <= 2 * t_find));
end

function case_convert_memory()
  pr = rigid_problem(5000, 3, 1, 0.001, 1, 3);
  S = quiet_pairloom(pr, 50, 0.05);
  bytes = 8 * numel(S);
  [out, t, rise] = measured(@() layout_of(S));
  nnz_kept = numel(out{3});
  ratio = (bytes + rise) / (bytes + 16 * nnz_kept);
  printf(['convert_memory: sparse_payoff_layout of a %.1f GB S (N = 20000, %d entries): %.2f s, peak %.1f GB: ' ...
          '%.2f times S + 16 bytes per entry [target <= 1.2: %s]\n'], bytes / 2^30, nnz_kept, t, (bytes + rise) / 2^30, ...
         ratio, verdict(ratio <= 1.2));
end

function case_pairloom_memory()
  pr = rigid_problem(5000, 3, 1, 0.001, 1, 3);
  [S, t, rise] = measured(@() quiet_pairloom(pr, 50, 0.05));
  printf('pairloom_memory: pairloom N = 20000 (S %.1f GB): %.2f s, peak rise %.2f times S (%s)\n', ...
         8 * numel(S) / 2^30, t, rise / (8 * numel(S)), which_file('pairloom'));
end

function case_hugetlb()
  printf('%s\n', fresh_output('hugetlb_run', ''));
  printf('%s\n', fresh_output('hugetlb_run', 'GLIBC_TUNABLES=glibc.malloc.hugetlb=1'));
end

function case_hugetlb_run()
  pr = rigid_problem(700, 19, 1, 0.001, 1, 1);
  N = columns(pr.M);
  [~, t6000] = best_of(3, @() zeros(6000));
  [~, t_zeros] = best_of(3, @() zeros(N));
  [~, t_pairloom] = best_of(3, @() quiet_pairloom(pr, 50, 0.05));
  tunables = getenv('GLIBC_TUNABLES');
  if isempty(tunables), tunables = 'no GLIBC_TUNABLES'; end
  printf('hugetlb (%s): zeros(6000) %.3f s, zeros(14000) %.3f s, pairloom N = 14000 %.3f s\n', tunables, ...
         t6000, t_zeros, t_pairloom);
end

% --- the calls --------------------------------------------------------------------

function out = build_layout(pr, sigma, min_dist, threshold, max_dist)
  out = cell(1, 4);
  [out{:}] = pairloom_sparse(pr.M, pr.DS, pr.DM, sigma, min_dist, threshold, max_dist);
end

function out = layout_of(S)
  out = cell(1, 4);
  [out{:}] = sparse_payoff_layout(S);
end

function out = find_of(S)
  out = cell(1, 3);
  [out{:}] = find(S);
end

function S = quiet_pairloom(pr, sigma, min_dist)
  descr = zeros(1, rows(pr.DS));
  evalc('S = pairloom(pr.M, pr.DS, pr.DM, sigma, descr, descr, min_dist);');
end

function out = solve_sparse(layout, N, start)
  [iters, err, x] = tavrin_sparse(layout{:}, N, start, 1e-7, 1000000);
  out = struct('iters', iters, 'err', err, 'x', x);
end

% --- the problems -------------------------------------------------------------------

function pr = rigid_problem(nS, wrong, scale, noise, overlap, seed)
  % nS scene samples uniform in a cube of side scale; the model: the first
  % overlap*nS of them turned and moved, displaced by Gaussian noise of
  % RMS noise, and the rest new points of the same cube. Candidates: each
  % scene sample with its twin in the model where it has one, and wrong
  % other model samples (one more where it has none), in scene order; no
  % two alike. pr.M (2-by-N), pr.DS, pr.DM, pr.is_true (1-by-N).
  rand('state', seed); randn('state', seed);
  P = scale * rand(nS, 3);
  [R, ~] = qr(randn(3));
  twins = round(overlap * nS);
  Q = [P(1:twins, :) + noise * randn(twins, 3); scale * rand(nS - twins, 3)] * R' + 0.5 * scale;
  pr.DS = distances(P);
  pr.DM = distances(Q);
  W = zeros(wrong + 1, nS);
  for i = 1:nS
    w = randperm(nS - 1, wrong + 1);
    W(:, i) = w + (w >= i);
  end
  W(1, 1:twins) = 1:twins;
  pr.M = [repelem(1:nS, wrong + 1); W(:)'];
  pr.is_true = pr.M(1, :) == pr.M(2, :);
end

function D = distances(P)
  q = sum(P .^ 2, 2);
  D = sqrt(max(q + q' - 2 * (P * P'), 0));
  D(1:rows(D) + 1:end) = 0;
end

% --- timing, memory, figures ---------------------------------------------------------

function [out, best] = best_of(runs, f)
  best = Inf;
  for r = 1:runs
    clear out;
    t0 = tic;
    out = f();
    best = min(best, toc(t0));
  end
end

function [out, t, rise] = measured(f)
  % One call: its time and the rise of the peak resident set during it.
  fid = fopen('/proc/self/clear_refs', 'w');
  if fid >= 0, fprintf(fid, '5'); fclose(fid); end
  base = status_kb('VmRSS');
  t0 = tic;
  out = f();
  t = toc(t0);
  rise = 1024 * (status_kb('VmHWM') - base);
end

function kb = status_kb(field)
  s = fileread('/proc/self/status');
  t = regexp(s, [field ':\s*(\d+)'], 'tokens', 'once');
  kb = str2double(t{1});
end

function text = quality(x, is_true)
  selected = x(:)' > 0;
  text = sprintf('%d selected, precision %.4f, recall %.4f', nnz(selected), nnz(selected & is_true) / max(nnz(selected), 1), ...
                 nnz(selected & is_true) / nnz(is_true));
end

function s = verdict(met)
  if met, s = 'met'; else s = 'MISSED'; end
end

function f = which_file(name)
  [~, base, ext] = fileparts(which(name));
  f = [base ext];
end
