"""Writes the deformable example's two meshes: one animal-like body (a trunk
with a head, a tail and three legs, none like another) at rest and posed,
the tail and two legs bent at their joints with smooth skinning, each pose
triangulated on a point set of its own (no vertex in common), and the true
match of every posed vertex (body_truth.txt: 0-based rest vertices).

The body is a star-shaped surface r(w) w over the unit sphere's directions
w; a pose's vertices are the images of a Fibonacci lattice on the sphere,
turned at random, so the true match of every vertex is the other pose's
vertex of nearest direction.

    /usr/bin/python3 examples/data/make_bodies.py   # from the project's root
"""

from pathlib import Path

import numpy as np
from scipy.spatial import ConvexHull

# The limbs: direction, length and width (radians) of each bump of r.
LIMBS = [((1.0, 0.0, 0.25), 0.8, 0.30),     # head
         ((-1.0, 0.1, 0.15), 1.3, 0.17),    # tail
         ((0.55, -0.45, -1.0), 1.1, 0.22),  # front leg
         ((-0.45, -0.5, -1.0), 0.9, 0.24),  # hind leg
         ((0.1, 0.8, -0.9), 0.7, 0.22)]     # a third, shorter leg
# The bends: limb, angle (radians), and where along it the joint starts and ends.
BENDS = [(1, 0.9, 1.1, 1.7), (2, -0.8, 0.9, 1.4), (3, 0.6, 0.9, 1.4)]


def unit(v):
    v = np.asarray(v, float)
    return v / np.linalg.norm(v)


def radius(w):
    """r of directions w (rows of unit vectors)."""
    r = 0.9 * (1 + 0.2 * w[:, 0]) * (1 - 0.25 * w[:, 2] ** 2)
    for c, length, width in LIMBS:
        angle = np.arccos(np.clip(w @ unit(c), -1, 1))
        r = r + length * np.exp(-0.5 * (angle / width) ** 2)
    return r


def directions(n, seed):
    """n directions of a Fibonacci lattice, turned by a random rotation."""
    k = np.arange(n) + 0.5
    z = 1 - 2 * k / n
    phi = np.pi * (1 + 5 ** 0.5) * k
    w = np.column_stack([np.sqrt(1 - z * z) * np.cos(phi), np.sqrt(1 - z * z) * np.sin(phi), z])
    q, _ = np.linalg.qr(np.random.default_rng(seed).normal(size=(3, 3)))
    return w @ q.T


def rotation(axis, angle):
    a = unit(axis)
    K = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + np.sin(angle) * K + (1 - np.cos(angle)) * K @ K


def posed(V):
    """The body with each bend applied: points past the joint along the
    limb turned about the joint's middle, by a weight rising smoothly over
    the joint."""
    V = V.copy()
    for limb, angle, start, end in BENDS:
        c = unit(LIMBS[limb][0])
        t = V @ c
        s = np.clip((t - start) / (end - start), 0, 1)
        # This limb's points, fading out away from its axis (not the trunk's far side).
        g = np.clip((1.1 - np.linalg.norm(V - np.outer(t, c), axis=1)) / 0.4, 0, 1)
        weight = s * s * (3 - 2 * s) * g * g * (3 - 2 * g)
        axis = np.cross(c, [0.0, 0.0, 1.0]) if abs(c[2]) < 0.9 else np.cross(c, [1.0, 0.0, 0.0])
        centre = 0.5 * (start + end) * c
        for i in np.flatnonzero(weight > 0):
            V[i] = centre + rotation(axis, angle * weight[i]) @ (V[i] - centre)
    return V


def body(n, seed, bent):
    """Vertices, 0-based outward triangles and the directions of a pose."""
    w = directions(n, seed)
    F = ConvexHull(w).simplices
    # Outward: each triangle's normal along its centroid's direction.
    a, b, c = w[F[:, 0]], w[F[:, 1]], w[F[:, 2]]
    flip = np.einsum("ij,ij->i", np.cross(b - a, c - a), a + b + c) < 0
    F[flip] = F[flip][:, ::-1]
    V = radius(w)[:, None] * w
    return (posed(V) if bent else V), F, w


def write_off(path, V, F):
    with open(path, "w") as out:
        out.write(f"OFF\n{len(V)} {len(F)} 0\n")
        for v in V:
            out.write(f"{v[0]:.5f} {v[1]:.5f} {v[2]:.5f}\n")
        for f in F:
            out.write(f"3 {f[0]} {f[1]} {f[2]}\n")


if __name__ == "__main__":
    here = Path(__file__).resolve().parent
    V, F, rest = body(3000, 1, False)
    write_off(here / "body_rest.off", V, F)
    V, F, posed_directions = body(2800, 2, True)
    write_off(here / "body_posed.off", V, F)
    # The true match of each posed vertex: the rest vertex of nearest
    # direction, 0-based, one per line.
    np.savetxt(here / "body_truth.txt", np.argmax(posed_directions @ rest.T, axis=1), fmt="%d")
