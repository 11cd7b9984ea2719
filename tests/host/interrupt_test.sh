#!/usr/bin/env bash
# Ctrl-C in a real, interactive Octave session: an octave-cli in a
# pseudo-terminal (tmux) starts long tavrin, tavrin_sparse, pairloom and
# tavrin_correspond runs (pairloom: N = 12000 on one thread, about a second of work; pairloom_sparse:
# N = 160000 on every core; tavrin_read of a 2 GB file), then the long
# phases of the registration layer (the spacing tavrin_features measures
# first on 10^6 points, tavrin_downsample of 10^7, tavrin_distances of
# 20,000 on one thread, tavrin_match's keypoints from 10^6 points), gets
# Ctrl-C, and must show its prompt again within a second, with nothing
# assigned, and stay usable: a further call works. Each prints the delay. Repeated interrupts of
# tavrin_sparse (whose x and payoff vector take 3.2 MB a call) must not
# grow Octave's resident memory: each leaked call would add 1.6 to 3.2 MB.
# Last, SIGTERM during a run ends Octave (its own handling) within seconds.
#
#   interrupt_test.sh OCTAVE_CLI MEX_DIR
#
# Skips (exit 77) when tmux is missing.
set -euo pipefail
octave=$1
mexdir=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "interrupt test: SKIPPED: tmux is missing (scripts/setup.sh installs it)"
  exit 77
fi

tmp=$(mktemp -d)
socket="tavrin-interrupt-$$"
tmx() { tmux -L "$socket" "$@"; }
cleanup() { tmx kill-server >/dev/null 2>&1 || true; rm -rf "$tmp"; }
trap cleanup EXIT

fail() {
  echo "interrupt test: FAILED: $*"
  echo "--- the session's screen (last lines):"
  screen | tail -n 30 | cut -c 1-200
  exit 1
}
screen() { tmx capture-pane -p -J -S -200 -t tt 2>/dev/null | sed '/^[[:space:]]*$/d'; }
last_line() { screen | tail -n 1; }
send() { tmx send-keys -t tt -l "$1"; tmx send-keys -t tt Enter; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
prompt='tt> '
at_prompt() { [ "$(last_line)" = "${prompt% }>" ] || [ "$(last_line)" = "$prompt" ] || [ "$(last_line)" = "${prompt% }" ]; }
# wait_for REGEX SECONDS: until a line of the screen matches.
wait_for() {
  local start; start=$(now)
  while ! screen | grep -Eq "$1"; do
    if awk -v a="$start" -v b="$(now)" -v t="$2" 'BEGIN { exit !(b - a > t) }'; then
      fail "no line matching '$1' within $2 s"
    fi
    sleep 0.05
  done
}

# Large blocks go back to the system when freed, so that a leak shows in
# the resident size.
tmx new-session -d -s tt -x 220 -y 50 \
  "cd '$tmp' && exec env MALLOC_MMAP_THRESHOLD_=131072 MALLOC_TRIM_THRESHOLD_=131072 '$octave' --no-gui --norc --no-history --quiet"
pid=$(tmx display-message -p -t tt '#{pane_pid}')
send "PS1('$prompt'); more off; addpath('$mexdir');"
send "n = 4000; B = rand(n); A = B + B.'; clear B; x = ones(1, n) / n;"
send "m = 2e5; S = spdiags(rand(m, 2), [-1 1], m, m); [r, c, v, l] = sparse_payoff_layout(S + S.'); clear S;"
send "P = rand(400, 3); D = sqrt(max(sum(P.^2, 2) + sum(P.^2, 2).' - 2 * (P * P.'), 0)); [a, b] = meshgrid(1:400, 1:30); M = [a(:).'; b(:).'];"
send "[a, b] = meshgrid(1:400, 1:400); M2 = [a(:).'; b(:).']; clear a b;"
send "rss = @() sscanf(regexp(fileread('/proc/self/status'), 'VmRSS:\\s*(\\d+)', 'tokens', 'once'){1}, '%d');"
send "disp(['setup-' 'done'])"
wait_for '^setup-done$' 60

# interrupt_run LABEL CALL WAIT: starts CALL, checks that it is still
# running after WAIT seconds, sends Ctrl-C and waits for the prompt. A
# prompt later than the bound gets one more try: a phase that ignores
# Ctrl-C misses it every time, while a loaded machine (the other tests run
# beside this one) can hold the terminal's round trip back once.
interrupt_run() {
  local label=$1 call=$2 wait=$3 took
  interrupt_once "$label" "$call" "$wait"; took=$delay
  if ! awk -v t="$took" 'BEGIN { exit !(t < 1.0) }'; then
    echo "interrupt test: $label: prompt back $took s after Ctrl-C, over the bound: once more"
    interrupt_once "$label" "$call" "$wait"; took=$delay
    if ! awk -v t="$took" 'BEGIN { exit !(t < 1.0) }'; then
      fail "$label: the prompt came back $took s after Ctrl-C (bound 1 s), twice"
    fi
  fi
  echo "interrupt test: $label: prompt back $took s after Ctrl-C"
}

# interrupt_once LABEL CALL WAIT: one run of interrupt_run; sets delay.
interrupt_once() {
  local label=$1 call=$2 wait=$3
  tmx clear-history -t tt
  tmx send-keys -t tt C-l
  send "$call; disp(['not-' 'interrupted'])"
  sleep "$wait"
  if at_prompt || screen | grep -q '^not-interrupted$'; then
    fail "$label: the call was not running when Ctrl-C came"
  fi
  local start; start=$(now)
  tmx send-keys -t tt C-c
  while ! at_prompt; do
    if awk -v a="$start" -v b="$(now)" 'BEGIN { exit !(b - a > 5) }'; then
      fail "$label: no prompt within 5 s of Ctrl-C"
    fi
    sleep 0.02
  done
  delay=$(elapsed "$start")
  if screen | grep -q '^not-interrupted$'; then fail "$label: the statement after the call ran"; fi
}

interrupt_run "tavrin n = 4000" "[i1, e1, p1] = tavrin(A, x, 0, 2e9)" 1
send "disp(sprintf('assigned-%d', exist('i1') + exist('p1')))"
wait_for '^assigned-0$' 10
send "[i, e, p] = tavrin([0 1; 1 0], [0.75 0.25], 1e-6, 10); disp(sprintf('works-%d-%g', i, p(1)))"
wait_for '^works-1-0.5$' 10

interrupt_run "tavrin_sparse n = 200000" "[i2, e2, x2, en2] = tavrin_sparse(r, c, v, l, m, 1, 0, 2e9)" 1
send "disp(sprintf('assigned-%d', exist('i2') + exist('x2')))"
wait_for '^assigned-0$' 10
send "[i, e, xs] = tavrin_sparse(int32([1 0]), int32([0 1]), [1 1], int32([0 1]), 2, 1, 1e-6, 10); disp(sprintf('works-%d-%g', i, xs(1)))"
wait_for '^works-1-0.5$' 10

send "setenv('TAVRIN_THREADS', '1');"
# The payoff builder takes well under a second on one thread of a fast
# machine (72 million exp calls and 1.15 GB of stores): Ctrl-C comes
# after a quarter of a second.
interrupt_run "pairloom N = 12000" "S = pairloom(M, D, 1.01 * D, 0.5, zeros(1, 400), zeros(1, 400), 0)" 0.25
send "setenv('TAVRIN_THREADS', ''); disp(sprintf('assigned-%d', exist('S')))"
wait_for '^assigned-0$' 10
# On every core: the calling thread asks while the workers run. max_dist -1
# cuts every pair, so the run visits 10^10 pairs and stores none.
interrupt_run "pairloom_sparse N = 160000" "[r3, c3, v3, l3] = pairloom_sparse(M2, D, D, 0.5, 0, 0, -1)" 1
send "disp(sprintf('assigned-%d', exist('r3') + exist('l3')))"
wait_for '^assigned-0$' 10
send "evalc('S = pairloom(M(:, 1:3), D, D, 0.5, zeros(1, 400), zeros(1, 400), 0);'); disp(sprintf('works-%d', rows(S)))"
wait_for '^works-3$' 10

# The correspondence between two meshes of 90000 vertices: its samples'
# geodesics, split over the threads, ask between sources.
send "[i4, j4] = ndgrid(0:299); V4 = [i4(:), j4(:), sin(i4(:) / 30)] / 100; a4 = find(i4(:) < 299 & j4(:) < 299);"
send "F4 = [a4, a4 + 1, a4 + 301; a4, a4 + 301, a4 + 300]; clear i4 j4 a4; disp(['mesh-' 'done'])"
wait_for '^mesh-done$' 30
interrupt_run "tavrin_correspond 90000 vertices" "r4 = tavrin_correspond(V4, F4, V4, F4)" 1
send "disp(sprintf('assigned-%d', exist('r4')))"
wait_for '^assigned-0$' 10

# tavrin_read of a 2 GB file (sparse: it takes no disk): one vertex, then
# 2*10^9 items of an empty list, read one by one for some 15 s.
{
  printf 'ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nproperty float y\n'
  printf 'property float z\nelement junk 2000000000\nproperty list uchar uchar v\nend_header\n'
  head -c 12 /dev/zero
} > "$tmp/long.ply"
truncate -s +2000000000 "$tmp/long.ply"
interrupt_run "tavrin_read of 2 GB" "P5 = tavrin_read('$tmp/long.ply')" 1
send "disp(sprintf('assigned-%d', exist('P5')))"
wait_for '^assigned-0$' 10
# The registration layer's long phases: LABEL, CALL, the seconds before
# Ctrl-C, the variable that must stay unassigned.
send "u = 10 * rand(1e6, 2); W = [u, sin(u(:, 1)) + 0.3 * cos(1.7 * u(:, 2))]; V = rand(1e7, 3); X = rand(20000, 3); clear u;"
send "disp(['layer-' 'ready'])"
wait_for '^layer-ready$' 60
while IFS='|' read -r label call wait result <&3; do
  interrupt_run "$label" "$call" "$wait"
  send "setenv('TAVRIN_THREADS', ''); disp(sprintf('assigned-%d', exist('$result')))"
  wait_for '^assigned-0$' 10
done 3<<'CASES'
tavrin_features 10^6 points (the spacing)|[F4, N4] = tavrin_features(W)|1|F4
tavrin_downsample 10^7 points|[K5, o5] = tavrin_downsample(V, 0.001)|1|K5
tavrin_distances 20000 points, 1 thread|setenv('TAVRIN_THREADS', '1'); D6 = tavrin_distances(X)|0.5|D6
tavrin_match 10^6 points (keypoints)|r7 = tavrin_match(W, W(end:-1:1, :))|0.3|r7
CASES
send "clear W V X; [K, o] = tavrin_downsample([0 0; 0.5 0.25; 1.5 0], 1); disp(sprintf('works-%d', rows(K)))"
wait_for '^works-2$' 10

# Repeated interrupts: one to warm up, then five measured.
interrupt_run "tavrin_sparse warm-up" "tavrin_sparse(r, c, v, l, m, 1, 0, 2e9)" 0.3
send "before = rss(); disp(['measured-' 'start'])"
wait_for '^measured-start$' 10
for k in 1 2 3 4 5; do
  interrupt_run "tavrin_sparse interrupt $k" "tavrin_sparse(r, c, v, l, m, 1 + $k, 0, 2e9)" 0.3
done
send "disp(sprintf('growth-%d-kB', rss() - before))"
wait_for '^growth-[-0-9]+-kB$' 10
growth=$(screen | sed -n 's/^growth-\([-0-9]*\)-kB$/\1/p' | tail -n 1)
echo "interrupt test: resident memory grew by $growth kB over five interrupted tavrin_sparse calls"
if [ "$growth" -gt 2048 ]; then
  fail "resident memory grew by $growth kB over five interrupted calls (bound 2048 kB)"
fi

# SIGTERM: Octave's own handling (save the workspace, stop) once the run polls.
send "clear all; A = rand(200); A = A + A.'; x = ones(1, 200) / 200;"
send "tavrin(A, x, 0, 2e9); disp(['not-' 'terminated'])"
sleep 1
if at_prompt || screen | grep -q '^not-terminated$'; then fail "SIGTERM: the call was not running"; fi
start=$(now)
kill -TERM "$pid"
while kill -0 "$pid" 2>/dev/null; do
  if awk -v a="$start" -v b="$(now)" 'BEGIN { exit !(b - a > 5) }'; then
    fail "SIGTERM: Octave still runs 5 s after it"
  fi
  sleep 0.02
done
echo "interrupt test: SIGTERM during tavrin: Octave ended $(elapsed "$start") s after it"
echo "interrupt test: passed"
