"""Independent remeshing of a pose, with the truth of every new vertex.

A pose keeps the undeformed mesh's triangles, so a point (face,
barycentric) is the same on both. remesh() subdivides the pose, moves
every fine vertex by a random offset and projects it back onto the pose
(a random, irregular sampling), decimates that with Open3D's quadric edge
collapse to the target size, and projects each remaining vertex onto the
pose once more: its position lies exactly on the pose and its (face,
barycentric) is its place on the undeformed body. Two poses remeshed so
never share a vertex or a triangle.
"""

import numpy as np

from . import meshes


def o3d():
    import open3d
    return open3d


class Projector:
    """Closest points on a triangle mesh (Open3D's ray-casting scene, in
    single precision: the meshes are generated in units near 1)."""

    def __init__(self, V, F):
        O = o3d()
        self.V, self.F = V, F
        self.scene = O.t.geometry.RaycastingScene()
        self.scene.add_triangles(O.core.Tensor(V.astype(np.float32)), O.core.Tensor(F.astype(np.uint32)))

    def __call__(self, P):
        """(face, barycentric (n, 3), point) of the closest point to each row of P."""
        O = o3d()
        r = self.scene.compute_closest_points(O.core.Tensor(np.ascontiguousarray(P, np.float32)))
        face = r["primitive_ids"].numpy().astype(np.int64)
        uv = r["primitive_uvs"].numpy().astype(float)
        bary = np.column_stack([1 - uv.sum(1), uv])
        bary = np.clip(bary, 0, None)
        bary /= bary.sum(1, keepdims=True)
        return face, bary, self.point(face, bary)

    def point(self, face, bary):
        return np.einsum("nk,nkd->nd", bary, self.V[self.F[face]])


def remesh(rng, V, F, target):
    """An independent mesh of about target vertices on the surface (V, F):
    (V', F', face, bary) with V'[i] the point (face[i], bary[i]) of (V, F)."""
    O = o3d()
    project = Projector(V, F)
    mesh = O.geometry.TriangleMesh(O.utility.Vector3dVector(V), O.utility.Vector3iVector(F.astype(np.int32)))
    while len(mesh.vertices) < 4 * target:
        mesh = mesh.subdivide_midpoint(1)
    fine = np.asarray(mesh.vertices)
    h = np.sqrt(4 * meshes_area(V, F) / (np.sqrt(3) * 2 * len(fine)))
    fine = project(fine + rng.normal(scale=0.4 * h, size=fine.shape))[2]
    mesh.vertices = O.utility.Vector3dVector(fine)
    faces_wanted = int(round(target * len(mesh.triangles) / len(mesh.vertices)))
    mesh = mesh.simplify_quadric_decimation(target_number_of_triangles=faces_wanted)
    P, T = np.asarray(mesh.vertices), np.asarray(mesh.triangles).astype(np.int64)
    P, T, kept = meshes.clean_mesh(P, T, weld_tol=1e-9)
    face, bary, P = project(P)
    P, T, kept2 = meshes.clean_mesh(P, T, weld_tol=1e-9)
    return P, T, face[kept2], bary[kept2]


def meshes_area(V, F):
    return 0.5 * np.linalg.norm(np.cross(V[F[:, 1]] - V[F[:, 0]], V[F[:, 2]] - V[F[:, 0]]), axis=1).sum()


def cut(rng, V, F, share):
    """Cut away the vertices nearest (by edge-graph distance) to a random
    vertex until about share of them are gone; the largest piece stays.
    Returns (V', F', kept) with kept the input index of each vertex."""
    from .poses import graph_distances
    d = graph_distances(V, F, int(rng.integers(len(V))))[0]
    gone = d <= np.quantile(d, share)
    Fk = F[~gone[F].any(1)]
    return meshes.clean_mesh(V, Fk, weld_tol=1e-12)
