"""Real meshes for the deformable benchmark, read and cleaned.

Debian's glmark2-data ships three scanned or modelled bodies: the Stanford
bunny (bunny.obj), a horse and a cat (.3ds). read_mesh reads .obj and
.3ds (its triangle-mesh chunks only); clean_mesh welds duplicate corners,
drops degenerate and repeated faces, keeps the largest edge-connected
component and only edges shared by at most two faces, so every pose
starts from one manifold piece.
"""

import os
import struct

import numpy as np

MODELS = "/usr/share/glmark2/models"
BODIES = {"bunny": "bunny.obj", "horse": "horse.3ds", "cat": "cat.3ds"}


def body_path(name):
    return os.path.join(MODELS, BODIES[name])


def read_obj(path):
    """Vertices (n, 3) and triangles (m, 3), polygons fanned, 0-based."""
    V, F = [], []
    with open(path) as f:
        for line in f:
            if line.startswith("v "):
                V.append([float(x) for x in line.split()[1:4]])
            elif line.startswith("f "):
                idx = [int(t.split("/")[0]) for t in line.split()[1:]]
                idx = [i - 1 if i > 0 else len(V) + i for i in idx]
                for k in range(1, len(idx) - 1):
                    F.append([idx[0], idx[k], idx[k + 1]])
    return np.array(V, float), np.array(F, np.int64)


def read_3ds(path):
    """The triangle meshes of a .3ds file, concatenated: (V, F)."""
    data = open(path, "rb").read()
    Vs, Fs, base = [], [], 0
    containers = {0x4D4D, 0x3D3D, 0x4100}

    def walk(start, end):
        nonlocal base
        pos = start
        while pos + 6 <= end:
            cid, size = struct.unpack_from("<HI", data, pos)
            if size < 6 or pos + size > end:
                break
            body = pos + 6
            if cid in containers:
                walk(body, pos + size)
            elif cid == 0x4000:  # named object: a zero-ended name, then chunks
                name_end = data.index(b"\0", body) + 1
                walk(name_end, pos + size)
            elif cid == 0x4110:  # vertex list
                n = struct.unpack_from("<H", data, body)[0]
                Vs.append(np.frombuffer(data, "<f4", 3 * n, body + 2).reshape(n, 3).astype(float))
            elif cid == 0x4120:  # face list: a, b, c, flags
                n = struct.unpack_from("<H", data, body)[0]
                f = np.frombuffer(data, "<u2", 4 * n, body + 2).reshape(n, 4)[:, :3].astype(np.int64)
                Fs.append(f + base)
                base += len(Vs[-1]) if Vs else 0
            pos += size

    walk(0, len(data))
    return np.concatenate(Vs), np.concatenate(Fs)


def read_mesh(path):
    return read_3ds(path) if path.lower().endswith(".3ds") else read_obj(path)


def weld(V, F, tol):
    """Merge vertices closer than tol (on a grid of that size); also the
    input index of each kept vertex."""
    keys = np.round(V / tol).astype(np.int64)
    _, first, inverse = np.unique(keys, axis=0, return_index=True, return_inverse=True)
    return V[first], inverse.reshape(-1)[F], first


def largest_component(V, F):
    import scipy.sparse as sp
    import scipy.sparse.csgraph as cg
    n = len(V)
    e = np.concatenate([F[:, [0, 1]], F[:, [1, 2]], F[:, [2, 0]]])
    A = sp.coo_matrix((np.ones(len(e)), (e[:, 0], e[:, 1])), shape=(n, n))
    _, label = cg.connected_components(A, directed=False)
    counts = np.bincount(label[F[:, 0]], minlength=label.max() + 1)
    keep = label[F[:, 0]] == np.argmax(counts)
    return compact(V, F[keep])


def compact(V, F):
    """Drop unreferenced vertices; also the input index of each kept one."""
    used = np.unique(F)
    remap = -np.ones(len(V), np.int64)
    remap[used] = np.arange(len(used))
    return V[used], remap[F], used


def manifold_faces(F):
    """Drop faces on edges shared by more than two faces (the later ones)."""
    e = np.sort(np.concatenate([F[:, [0, 1]], F[:, [1, 2]], F[:, [2, 0]]]), axis=1)
    _, inv, counts = np.unique(e, axis=0, return_inverse=True, return_counts=True)
    inv = inv.reshape(3, len(F))
    return F[np.all(counts[inv] <= 2, axis=0)]


def clean_mesh(V, F, weld_tol=1e-7):
    """One manifold edge-connected piece without degenerate faces: (V, F,
    kept) with kept the input index of each output vertex."""
    diag = np.linalg.norm(V.max(0) - V.min(0))
    V, F, kept = weld(V, F, weld_tol * diag)
    F = F[(F[:, 0] != F[:, 1]) & (F[:, 1] != F[:, 2]) & (F[:, 2] != F[:, 0])]
    area = 0.5 * np.linalg.norm(np.cross(V[F[:, 1]] - V[F[:, 0]], V[F[:, 2]] - V[F[:, 0]]), axis=1)
    F = F[area > 1e-10 * diag * diag]
    _, keep = np.unique(np.sort(F, axis=1), axis=0, return_index=True)
    F = F[np.sort(keep)]
    for _ in range(3):
        F = manifold_faces(F)
        V, F, used = largest_component(V, F)
        kept = kept[used]
    return V, F, kept


def load_body(name):
    """A cleaned body by name (bunny, horse, cat), or None when not installed."""
    path = body_path(name)
    if not os.path.exists(path):
        return None
    return clean_mesh(*read_mesh(path))[:2]
