#!/usr/bin/env python3
"""Times tavrin.read beside Open3D's readers (o3d.io.read_point_cloud and
read_triangle_mesh) and NumPy's loadtxt on the same files.

    PYTHONPATH=build/python /usr/bin/python3 bench/read_bench.py [--quick] [--points N]

Writes, in a temporary folder, a cloud of N points with normals (default
10^6; --quick 10^5) as binary little-endian PLY, ascii PLY, XYZ and
binary PCD, and a mesh of about N/2 vertices as ascii OFF; prints the best
of three reads of each by each reader, and whether the points agree.
"""

import argparse
import tempfile
import time
from pathlib import Path

import numpy as np

import tavrin


def best_of(reader, repeats=3):
    best = float("inf")
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = reader()
        best = min(best, time.perf_counter() - start)
    return best, result


def ply_header(encoding, n):
    props = "".join(f"property float {c}\n" for c in ("x", "y", "z", "nx", "ny", "nz"))
    return f"ply\nformat {encoding} 1.0\nelement vertex {n}\n{props}end_header\n".encode()


def write_files(folder, n, rng):
    p = rng.normal(size=(n, 3)).astype(np.float32)
    nr = rng.normal(size=(n, 3)).astype(np.float32)
    data = np.hstack([p, nr])
    files = {}
    files["binary.ply"] = folder / "binary.ply"
    files["binary.ply"].write_bytes(ply_header("binary_little_endian", n) + data.astype("<f4").tobytes())
    text = "\n".join(" ".join(f"{v:.7g}" for v in row) for row in data) + "\n"
    files["ascii.ply"] = folder / "ascii.ply"
    files["ascii.ply"].write_bytes(ply_header("ascii", n) + text.encode())
    files["cloud.xyz"] = folder / "cloud.xyz"
    files["cloud.xyz"].write_text(text)
    header = (f"VERSION 0.7\nFIELDS x y z normal_x normal_y normal_z\nSIZE 4 4 4 4 4 4\nTYPE F F F F F F\n"
              f"COUNT 1 1 1 1 1 1\nWIDTH {n}\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS {n}\nDATA binary\n")
    files["binary.pcd"] = folder / "binary.pcd"
    files["binary.pcd"].write_bytes(header.encode() + data.astype("<f4").tobytes())
    # A grid of squares, each two triangles.
    side = int(np.sqrt(n / 2))
    u, v = np.meshgrid(np.arange(side), np.arange(side), indexing="ij")
    vertices = np.column_stack([u.ravel(), v.ravel(), np.sin(u.ravel() * 0.1)])
    k = (u[:-1, :-1] * side + v[:-1, :-1]).ravel()
    quads = np.column_stack([k, k + side, k + side + 1, k + 1])
    off = [f"OFF\n{len(vertices)} {len(quads)} 0\n"]
    off.append("\n".join(" ".join(f"{c:.7g}" for c in row) for row in vertices) + "\n")
    off.append("\n".join("4 " + " ".join(str(i) for i in q) for q in quads) + "\n")
    files["mesh.off"] = folder / "mesh.off"
    files["mesh.off"].write_text("".join(off))
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--points", type=int, default=None)
    args = parser.parse_args()
    n = args.points or (100_000 if args.quick else 1_000_000)
    try:
        import open3d as o3d
        o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)
    except ImportError:
        o3d = None
    rng = np.random.default_rng(1)
    with tempfile.TemporaryDirectory() as folder:
        files = write_files(Path(folder), n, rng)
        print(f"read_bench: {n} points; best of three reads, seconds")
        print(f"{'file':<12} {'MB':>7} {'tavrin.read':>12} {'Open3D':>9} {'ratio':>6} {'loadtxt':>8}  same points")
        for name, path in files.items():
            mb = path.stat().st_size / 1e6
            t, ours = best_of(lambda: tavrin.read(path))
            peer_text, ratio, same = "-", "-", "-"
            if o3d is not None:
                if name.endswith(".off"):
                    tp, theirs = best_of(lambda: o3d.io.read_triangle_mesh(str(path)))
                    peer_points = np.asarray(theirs.vertices)
                else:
                    fmt = "xyzn" if name.endswith(".xyz") else "auto"
                    tp, theirs = best_of(lambda: o3d.io.read_point_cloud(str(path), format=fmt))
                    peer_points = np.asarray(theirs.points)
                peer_text, ratio = f"{tp:9.3f}", f"{tp / t:6.2f}"
                # Open3D reads text into doubles too, floats of binary files as floats.
                same = "yes" if np.array_equal(peer_points, ours.points) else (
                    "within 1e-6" if np.allclose(peer_points, ours.points, rtol=1e-6, atol=0) else "no")
            loadtxt = "-"
            if name.endswith(".xyz"):
                tl, _ = best_of(lambda: np.loadtxt(path), repeats=1)
                loadtxt = f"{tl:8.3f}"
            print(f"{name:<12} {mb:7.1f} {t:12.3f} {peer_text:>9} {ratio:>6} {loadtxt:>8}  {same}")
        print("ratio: Open3D's time / tavrin.read's")


if __name__ == "__main__":
    main()
