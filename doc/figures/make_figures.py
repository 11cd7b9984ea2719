"""The registration figures of doc/figures.md, from both hosts: the
example scans (examples/data) and two scans of 10^5 points each (the
sheet of bench/whole_scan.py, seed 5), registered from the points alone
with the defaults, drawn with tavrin.plot (matplotlib) and tavrin_plot
(Octave's gnuplot without a display).

    /usr/bin/python3 doc/figures/make_figures.py [--build build] [--out doc/figures]
"""

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import numpy as np  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]


def scans():
    """(name, P, Q) of each pair drawn."""
    import tavrin
    data = ROOT / "examples" / "data"
    yield "first_registration", tavrin.read(data / "scan_a.ply").points, tavrin.read(data / "scan_b.ply").points
    sys.path.insert(0, str(ROOT / "bench"))
    from whole_scan import make_problem
    p = make_problem(100000, 5)
    yield "scan_1e5", p["P"], p["Q"]


def small(path):
    """The PNG in a palette of 64 colours: a quarter of the bytes."""
    from PIL import Image
    Image.open(path).convert("RGB").quantize(64).save(path, optimize=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--out", default=str(ROOT / "doc" / "figures"))
    args = parser.parse_args()
    build, out = Path(args.build).resolve(), Path(args.out).resolve()
    sys.path.insert(0, str(build / "python"))
    import tavrin
    with tempfile.TemporaryDirectory() as tmp:
        for name, P, Q in scans():
            result = tavrin.match(P, Q)
            print(f"{name}: {len(P)} and {len(Q)} points: {result.status}, fitness {result.fitness:.3f}")
            fig = tavrin.plot(result, P, Q)
            fig.savefig(out / f"{name}_python.png", dpi=80)
            small(out / f"{name}_python.png")
            # Octave reads the same points from raw doubles.
            for label, X in (("P", P), ("Q", Q)):
                np.asarray(X, np.float64).T.tofile(os.path.join(tmp, label))
            script = (f"addpath('{build}/mex');"
                      f"f = fopen('{tmp}/P'); P = reshape(fread(f, Inf, 'double'), [], 3); fclose(f);"
                      f"f = fopen('{tmp}/Q'); Q = reshape(fread(f, Inf, 'double'), [], 3); fclose(f);"
                      "result = tavrin_match(P, Q); h = tavrin_plot(result, P, Q);"
                      f"print(h.figure, '{out}/{name}_octave.png', '-dpng', '-r80');")
            subprocess.run(["octave-cli", "--no-gui", "--norc", "--no-history", "--quiet", "--eval", script],
                           check=True, env={k: v for k, v in os.environ.items() if k != "DISPLAY"})


if __name__ == "__main__":
    main()
