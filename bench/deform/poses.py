"""Poses of a body: near-isometric deformations of its vertices.

Every deformation moves the vertices of the undeformed mesh and keeps its
triangles, so a point given as (face, barycentric) on the undeformed mesh
is the same point of every pose. Kinds:

- limb bends: a part near an extremity (an ear, a leg, the tail: the
  farthest-point samples of the edge graph) turns about a joint ring at
  graph distance r0 from the extremity, by linear blend skinning with
  weights falling smoothly from 1 to 0 across the ring;
- a trunk bend: the part beyond a plane across the principal axis turns
  about an axis through the plane, with weights smooth along the axis;
- inflation (not isometric): a patch swells along its normals;
- the sheet: a bumpy rectangle rolled onto a cylinder (isometric but for
  the bump).
"""

import numpy as np
import scipy.sparse as sp
import scipy.sparse.csgraph as cg


def area_of(V, F):
    return 0.5 * np.linalg.norm(np.cross(V[F[:, 1]] - V[F[:, 0]], V[F[:, 2]] - V[F[:, 0]]), axis=1).sum()


def normalized(V, F):
    """Centred at the vertex mean, scaled to unit area."""
    V = V - V.mean(0)
    return V / np.sqrt(area_of(V, F))


def edge_graph(V, F):
    e = np.concatenate([F[:, [0, 1]], F[:, [1, 2]], F[:, [2, 0]]])
    w = np.linalg.norm(V[e[:, 0]] - V[e[:, 1]], axis=1)
    n = len(V)
    return sp.coo_matrix((w, (e[:, 0], e[:, 1])), shape=(n, n)).tocsr()


def graph_distances(V, F, sources):
    return cg.dijkstra(edge_graph(V, F), directed=False, indices=np.atleast_1d(sources))


def extremities(V, F, count):
    """Farthest-point samples of the edge graph after the first (which
    starts from the vertex farthest from the centroid): tips of limbs."""
    G = edge_graph(V, F)
    start = int(np.argmax(np.linalg.norm(V - V.mean(0), axis=1)))
    d = cg.dijkstra(G, directed=False, indices=start)
    picks = [start]
    for _ in range(count - 1):
        nxt = int(np.argmax(d))
        picks.append(nxt)
        d = np.minimum(d, cg.dijkstra(G, directed=False, indices=nxt))
    return picks


def smoothstep(x):
    x = np.clip(x, 0.0, 1.0)
    return x * x * (3 - 2 * x)


def rotation(axis, angle):
    a = axis / np.linalg.norm(axis)
    K = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + np.sin(angle) * K + (1 - np.cos(angle)) * K @ K


def skin(V, weight, centre, R):
    """Linear blend of the rest pose and the rigid turn R about centre."""
    turned = (V - centre) @ R.T + centre
    return (1 - weight)[:, None] * V + weight[:, None] * turned


def perpendicular(rng, a):
    r = rng.normal(size=3)
    r -= a * (r @ a) / (a @ a)
    return r / np.linalg.norm(r)


def limb_bend(rng, V, F, tip, rest=None):
    """Turn the part within graph distance r0 of the tip about its joint
    ring by 20-45 degrees (weights computed on the rest pose)."""
    rest = V if rest is None else rest
    d = graph_distances(rest, F, tip)[0]
    r0 = rng.uniform(0.12, 0.25)
    width = 0.05
    ring = np.abs(d - r0) < width / 2
    if ring.sum() < 3:
        return V
    centre = V[ring].mean(0)
    axis = perpendicular(rng, V[tip] - centre)
    angle = np.radians(rng.uniform(20, 45)) * rng.choice([-1, 1])
    weight = smoothstep((r0 + width - d) / (2 * width))
    return skin(V, weight, centre, rotation(axis, angle))


def trunk_bend(rng, V, F, rest=None):
    """Turn the part beyond a plane across the principal axis by 15-30
    degrees, weights smooth over 0.1 along the axis."""
    rest = V if rest is None else rest
    X = rest - rest.mean(0)
    axes = np.linalg.svd(X, full_matrices=False)[2]
    t = X @ axes[0]
    c = np.quantile(t, rng.uniform(0.35, 0.65))
    width = 0.1
    weight = smoothstep((t - c + width) / (2 * width))
    centre = rest.mean(0) + c * axes[0]
    mix = rng.normal(size=2)
    axis = mix[0] * axes[1] + mix[1] * axes[2]
    angle = np.radians(rng.uniform(15, 30)) * rng.choice([-1, 1])
    return skin(V, weight, centre, rotation(axis, angle))


def vertex_normals(V, F):
    n = np.cross(V[F[:, 1]] - V[F[:, 0]], V[F[:, 2]] - V[F[:, 0]])
    N = np.zeros_like(V)
    for k in range(3):
        np.add.at(N, F[:, k], n)
    return N / np.maximum(np.linalg.norm(N, axis=1, keepdims=True), 1e-300)


def inflate(rng, V, F, rest=None):
    """Swell a patch of graph radius 0.15-0.25 along its normals, by up to
    a third of its radius at the centre: a non-isometric change."""
    rest = V if rest is None else rest
    centre = int(rng.integers(len(V)))
    d = graph_distances(rest, F, centre)[0]
    r = rng.uniform(0.15, 0.25)
    bump = np.clip(1 - (d / r) ** 2, 0, None) ** 2
    return V + (r / 3) * bump[:, None] * vertex_normals(V, F)


def pose(rng, V, F, tips, inflated):
    """A random pose: one trunk bend (half the time) and one or two limb
    bends, then inflation when asked."""
    P = V.copy()
    if rng.random() < 0.5:
        P = trunk_bend(rng, P, F, rest=V)
    for tip in rng.choice(tips, size=int(rng.integers(1, 3)), replace=False):
        P = limb_bend(rng, P, F, int(tip), rest=V)
    if inflated:
        P = inflate(rng, P, F, rest=V)
    return P


def sheet(nx=101, ny=61):
    """A 2 x 1.2 rectangle with a bump off its centre along x (on y = 0,
    so the mirror y -> -y is its one symmetry), split into triangles with
    alternating diagonals."""
    x, y = np.meshgrid(np.linspace(-1, 1, nx), np.linspace(-0.6, 0.6, ny), indexing="ij")
    z = 0.15 * np.exp(-((x - 0.45) ** 2 + y ** 2) / (2 * 0.12 ** 2))
    V = np.column_stack([x.ravel(), y.ravel(), z.ravel()])
    idx = np.arange(nx * ny).reshape(nx, ny)
    a, b, c, d = idx[:-1, :-1], idx[1:, :-1], idx[1:, 1:], idx[:-1, 1:]
    flip = ((np.arange(nx - 1)[:, None] + np.arange(ny - 1)[None, :]) % 2).astype(bool)
    F1 = np.where(flip[..., None], np.stack([a, b, d], -1), np.stack([a, b, c], -1))
    F2 = np.where(flip[..., None], np.stack([b, c, d], -1), np.stack([a, c, d], -1))
    F = np.concatenate([F1.reshape(-1, 3), F2.reshape(-1, 3)])
    return V, F


def roll(rng, V):
    """Roll the sheet's x onto a cylinder through 60-200 degrees; heights
    become offsets along the cylinder's inward normal."""
    span = V[:, 0].max() - V[:, 0].min()
    R = span / np.radians(rng.uniform(60, 200))
    x, y, z = V[:, 0], V[:, 1], V[:, 2]
    return np.column_stack([(R - z) * np.sin(x / R), y, R - (R - z) * np.cos(x / R)])
