"""tavrin on the benchmark's problems: the Python package's match when it
has one, or tavrin_match in octave-cli (one process for a batch of
problems, each call timed inside Octave)."""

import os
import subprocess
import tempfile
import time

import numpy as np

from .peers import Answer

HERE = os.path.dirname(os.path.abspath(__file__))


def python_has_match():
    try:
        import tavrin
    except ImportError:
        return False
    # tavrin.match may name the submodule match.py: only a function counts.
    return callable(getattr(tavrin, "match", None))


def run_tavrin(P, Q, matches, **options):
    """tavrin.match(P, Q, matches, **options) from the Python package:
    P (nS, d), Q (nM, d), matches (N, 2) 0-based (scene, model); an Answer
    with its status, R, t, selection (0-based) and time."""
    import tavrin
    t0 = time.perf_counter()
    r = tavrin.match(P, Q, matches, **options)
    seconds = time.perf_counter() - t0
    R = np.full((3, 3), np.nan) if r.R is None else np.asarray(r.R, dtype=float)
    t = np.full(3, np.nan) if r.t is None else np.asarray(r.t, dtype=float)
    return Answer(r.status, R, t, np.asarray(r.selected, dtype=np.int64), seconds, getattr(r, "message", ""))


def run_tavrin_octave(problems, mex_dir, options=None, octave="octave-cli"):
    """tavrin_match on each (P, Q, matches) of problems, in one octave-cli
    run with mex_dir on the path; a list of Answers (selection 0-based)."""
    with tempfile.TemporaryDirectory(prefix="scan_bench_") as folder:
        for i, (P, Q, M) in enumerate(problems):
            with open(os.path.join(folder, f"{i}.in"), "wb") as f:
                np.array([len(P), len(Q), P.shape[1], len(M)], dtype="<i4").tofile(f)
                for a in (P, Q, M):
                    np.ascontiguousarray(a, dtype="<f8").tofile(f)
        with open(os.path.join(folder, "options.txt"), "w") as f:
            for name, value in (options or {}).items():
                f.write(f"{name} {value}\n")
        script = f"addpath('{mex_dir}'); addpath('{HERE}'); tavrin_batch('{folder}', {len(problems)});"
        subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", script], check=True)
        return [_read_answer(os.path.join(folder, f"{i}.out")) for i in range(len(problems))]


def _read_answer(name):
    with open(name) as f:
        lines = f.read().split("\n")
    R = np.array(lines[2].split(), dtype=float).reshape(3, 3)
    t = np.array(lines[3].split(), dtype=float)
    selected = np.array(lines[4].split(), dtype=np.int64) - 1
    return Answer(lines[0], R, t, selected, float(lines[1]), lines[5] if len(lines) > 5 else "")
