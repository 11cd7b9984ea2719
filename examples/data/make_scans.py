#!/usr/bin/env python3
"""Writes the two example scans of this folder (NumPy only, fixed seed).

A bumpy closed surface: a unit sphere whose radius in direction d is
1 + 0.12 sin(5 a) cos(4 b) plus six Gaussian bumps at fixed directions of
different heights and widths, so that no rotation maps it onto itself.
Each scan samples it on its own (no shared sample positions): directions
uniform on the sphere, kept where they face the scan's viewpoint (a
partial view of about 60 % of the surface), moved along the surface's
normal by Gaussian noise of 0.004 (about a fifth of the mean spacing, 0.022).
The vertices carry the clean surface's unit normals.

  scan_a.ply   binary_little_endian, float x y z nx ny nz, in the surface's frame
  scan_b.ply   ascii, the same properties, a view from another side, then
               moved by the rigid motion of motion.txt
  motion.txt   the 4x4 transform T: a point p of the surface's frame lies at
               T @ [p; 1] in scan_b (rotation of 40 degrees about (1, 2, 3),
               then a translation); so T maps scan_a's frame onto scan_b's.

Run from anywhere: python3 examples/data/make_scans.py
"""

from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
BUMPS = np.array([[0.0, 0.0, 1.0], [0.8, 0.3, 0.5], [-0.5, 0.7, 0.1], [0.2, -0.9, 0.3], [-0.6, -0.4, -0.6],
                  [0.9, -0.2, -0.4]])
BUMPS /= np.linalg.norm(BUMPS, axis=1, keepdims=True)
HEIGHTS = np.array([0.25, 0.18, 0.30, 0.15, 0.22, 0.12])
WIDTHS = np.array([0.25, 0.35, 0.20, 0.40, 0.30, 0.22])


def radius(d):
    """The surface's radius in the unit directions d (rows)."""
    a = np.arctan2(d[:, 1], d[:, 0])
    b = np.arccos(np.clip(d[:, 2], -1, 1))
    r = 1 + 0.12 * np.sin(5 * a) * np.cos(4 * b)
    for c, h, w in zip(BUMPS, HEIGHTS, WIDTHS):
        r += h * np.exp(-np.sum((d - c) ** 2, axis=1) / (2 * w * w))
    return r


def normals(p):
    """Unit normals of the surface |x| - radius(x/|x|) = 0 at the points p, by central differences."""
    def f(x):
        n = np.linalg.norm(x, axis=1)
        return n - radius(x / n[:, None])

    h = 1e-6
    g = np.empty_like(p)
    for k in range(3):
        e = np.zeros(3)
        e[k] = h
        g[:, k] = (f(p + e) - f(p - e)) / (2 * h)
    return g / np.linalg.norm(g, axis=1, keepdims=True)


def scan(rng, count, view):
    """A partial view: count directions on the sphere, those facing view kept, noisy along the normal."""
    d = rng.normal(size=(count, 3))
    d /= np.linalg.norm(d, axis=1, keepdims=True)
    d = d[d @ view > -0.2]
    p = d * radius(d)[:, None]
    n = normals(p)
    p = p + rng.normal(scale=0.004, size=(len(p), 1)) * n
    return p, n


def rotation(axis, degrees):
    u = np.asarray(axis, dtype=float)
    u /= np.linalg.norm(u)
    a = np.radians(degrees)
    K = np.array([[0, -u[2], u[1]], [u[2], 0, -u[0]], [-u[1], u[0], 0]])
    return np.eye(3) + np.sin(a) * K + (1 - np.cos(a)) * K @ K


def header(encoding, n):
    lines = ["ply", f"format {encoding} 1.0", "comment a bumpy sphere, made by make_scans.py",
             f"element vertex {n}"] + [f"property float {c}" for c in ("x", "y", "z", "nx", "ny", "nz")]
    return "\n".join(lines + ["end_header"]) + "\n"


def write_binary(path, p, n):
    data = np.hstack([p, n]).astype("<f4")
    with open(path, "wb") as f:
        f.write(header("binary_little_endian", len(p)).encode("ascii"))
        f.write(data.tobytes())


def write_ascii(path, p, n):
    rows = "".join(" ".join(f"{v:.5g}" for v in row) + "\n" for row in np.hstack([p, n]))
    with open(path, "w") as f:
        f.write(header("ascii", len(p)))
        f.write(rows)


def main():
    rng = np.random.default_rng(20261221)
    view_a = np.array([0.3, 0.2, 1.0]) / np.linalg.norm([0.3, 0.2, 1.0])
    view_b = np.array([1.0, -0.3, 0.6]) / np.linalg.norm([1.0, -0.3, 0.6])
    pa, na = scan(rng, 9000, view_a)
    pb, nb = scan(rng, 9000, view_b)
    R = rotation([1, 2, 3], 40)
    t = np.array([0.3, -0.2, 0.5])
    pb = pb @ R.T + t
    nb = nb @ R.T
    write_binary(HERE / "scan_a.ply", pa, na)
    write_ascii(HERE / "scan_b.ply", pb, nb)
    T = np.eye(4)
    T[:3, :3] = R
    T[:3, 3] = t
    with open(HERE / "motion.txt", "w") as f:
        f.write("# The rigid motion from scan_a.ply's frame to scan_b.ply's: a point p of the surface\n"
                "# lies at T * [p; 1] in scan_b (40 degrees about (1, 2, 3), then t = (0.3, -0.2, 0.5)).\n"
                "# Read it with T = load('motion.txt') in Octave, numpy.loadtxt in Python.\n")
        for row in T:
            f.write(" ".join(f"{v:.17g}" for v in row) + "\n")
    print(f"scan_a.ply: {len(pa)} points, scan_b.ply: {len(pb)} points")


if __name__ == "__main__":
    main()
