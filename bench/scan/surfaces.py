"""The surfaces the scans are taken of, as triangle meshes in a canonical
frame (about unit size, near the origin), and area-uniform samples of them."""

import os

import numpy as np

# A bunny mesh that Debian's glmark2-data ships: by its size (34835
# vertices, 69666 triangles) the Stanford bunny scan; the package's
# copyright file does not name its source.
BUNNY_OBJ = "/usr/share/glmark2/models/bunny.obj"


class Surface:
    """vertices (V, 3), triangles (T, 3) with outward (or upward) normals;
    closed: whether it bounds a solid (views by visibility) or is a sheet
    (views by planar cuts)."""

    def __init__(self, name, vertices, triangles, closed):
        self.name = name
        self.vertices = np.asarray(vertices, dtype=float)
        self.triangles = np.asarray(triangles, dtype=np.int64)
        self.closed = closed
        a, b, c = (self.vertices[self.triangles[:, i]] for i in range(3))
        cross = np.cross(b - a, c - a)
        self.areas = 0.5 * np.linalg.norm(cross, axis=1)
        keep = self.areas > 0
        self.triangles, self.areas, cross = self.triangles[keep], self.areas[keep], cross[keep]
        self.normals = cross / (2 * self.areas[:, None])
        self.area = float(self.areas.sum())
        self.center = self.vertices.mean(axis=0)

    def sample(self, n, rng):
        """n area-uniform samples: points (n, 3) and the normals (n, 3) of
        the triangles they lie on."""
        tri = rng.choice(len(self.areas), size=n, p=self.areas / self.area)
        r1 = np.sqrt(rng.random(n))[:, None]
        r2 = rng.random(n)[:, None]
        a, b, c = (self.vertices[self.triangles[tri, i]] for i in range(3))
        return (1 - r1) * a + r1 * (1 - r2) * b + r1 * r2 * c, self.normals[tri]


def _grid_triangles(nu, nv, wrap_u=False, wrap_v=False):
    """Triangles of an nu-by-nv vertex grid (vertex index i * nv + j)."""
    tris = []
    for i in range(nu if wrap_u else nu - 1):
        for j in range(nv if wrap_v else nv - 1):
            a, b = i * nv + j, ((i + 1) % nu) * nv + j
            c, d = ((i + 1) % nu) * nv + (j + 1) % nv, i * nv + (j + 1) % nv
            tris += [(a, b, c), (a, c, d)]
    return np.array(tris)


def _height_field(name, z_of, n=121):
    x, y = np.meshgrid(np.linspace(0, 1, n), np.linspace(0, 1, n), indexing="ij")
    v = np.column_stack([x.ravel(), y.ravel(), z_of(x, y).ravel()])
    return Surface(name, v, _grid_triangles(n, n), closed=False)


def wave():
    return _height_field("wave", lambda x, y: 0.08 * np.sin(2 * np.pi * 1.3 * x) * np.cos(2 * np.pi * 0.9 * y)
                         + 0.04 * np.sin(2 * np.pi * 2.1 * (x + 0.6 * y)))


def bumpy():
    rng = np.random.default_rng(7)
    centers, heights, widths = rng.random((14, 2)), rng.uniform(0.03, 0.09, 14), rng.uniform(0.05, 0.12, 14)

    def z(x, y):
        out = np.zeros_like(x)
        for (cx, cy), hgt, w in zip(centers, heights, widths):
            out += hgt * np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * w * w))
        return out

    return _height_field("bumpy", z)


def blob(nu=160, nv=80):
    """A torus whose tube swells and shrinks unevenly (no symmetry)."""
    u, v = np.meshgrid(np.linspace(0, 2 * np.pi, nu, endpoint=False),
                       np.linspace(0, 2 * np.pi, nv, endpoint=False), indexing="ij")
    r = 0.18 * (1 + 0.3 * np.sin(3 * u + 0.5) * np.cos(2 * v) + 0.2 * np.cos(5 * u) + 0.1 * np.sin(v))
    big = 0.5 * (1 + 0.15 * np.cos(2 * u + 1))
    x = (big + r * np.cos(v)) * np.cos(u)
    y = (big + r * np.cos(v)) * np.sin(u)
    z = 0.8 * r * np.sin(v) + 0.08 * np.sin(u)
    verts = np.column_stack([x.ravel(), y.ravel(), z.ravel()])
    return _outward(Surface("blob", verts, _grid_triangles(nu, nv, True, True), closed=True))


def box():
    """An L-shaped block: flat faces meeting at edges, one concave."""
    poly = np.array([(0, 0), (1, 0), (1, 0.4), (0.45, 0.4), (0.45, 0.7), (0, 0.7)])  # counter-clockwise
    n, height = len(poly), 0.35
    verts = np.vstack([np.column_stack([poly, np.zeros(n)]), np.column_stack([poly, np.full(n, height)])])
    fan = [(3, 4, 5), (3, 5, 0), (3, 0, 1), (3, 1, 2)]   # from the concave corner
    tris = [(a + n, b + n, c + n) for a, b, c in fan] + [(a, c, b) for a, b, c in fan]
    for i in range(n):
        j = (i + 1) % n
        tris += [(i, j, j + n), (i, j + n, i + n)]
    return Surface("box", verts, tris, closed=True)


def bunny_installed():
    return os.path.exists(BUNNY_OBJ)


def bunny():
    """The bunny, scaled to a bounding-box diagonal of 1.4; None
    when glmark2-data is not installed."""
    if not os.path.exists(BUNNY_OBJ):
        return None
    verts, faces = [], []
    with open(BUNNY_OBJ) as f:
        for line in f:
            if line.startswith("v "):
                verts.append([float(x) for x in line.split()[1:4]])
            elif line.startswith("f "):
                faces.append([int(x.split("/")[0]) - 1 for x in line.split()[1:4]])
    v = np.array(verts)
    v = (v - v.mean(axis=0)) * (1.4 / np.linalg.norm(v.max(axis=0) - v.min(axis=0)))
    return _outward(Surface("bunny", v, faces, closed=True))


def _outward(s):
    """Flips the triangles when the mesh's signed volume is negative."""
    a, b, c = (s.vertices[s.triangles[:, i]] for i in range(3))
    if np.einsum("ij,ij->i", a, np.cross(b, c)).sum() < 0:
        return Surface(s.name, s.vertices, s.triangles[:, ::-1], s.closed)
    return s


def all_surfaces():
    out = [wave(), bumpy(), blob(), box()]
    b = bunny()
    return out + ([b] if b is not None else [])
