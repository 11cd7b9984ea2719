"""Partial views of a surface: regions by visibility from a viewpoint (rays
cast on the mesh with Open3D) and by planar cuts, chosen so that the scene
covers a given share of the model's area."""

import numpy as np
import open3d as o3d

REFERENCE_SAMPLES = 40000


class Visibility:
    """Which points of a closed surface a viewpoint sees: the normal faces
    it and the ray from it reaches the point before any other triangle."""

    def __init__(self, surface):
        mesh = o3d.t.geometry.TriangleMesh()
        mesh.vertex.positions = o3d.core.Tensor(surface.vertices.astype(np.float32))
        mesh.triangle.indices = o3d.core.Tensor(surface.triangles.astype(np.int32))
        self.scene = o3d.t.geometry.RaycastingScene()
        self.scene.add_triangles(mesh)
        self.eps = 1e-4 * np.sqrt(surface.area)

    def __call__(self, viewpoint, x, n):
        d = x - viewpoint
        dist = np.linalg.norm(d, axis=1)
        rays = np.hstack([np.broadcast_to(viewpoint, x.shape), d / dist[:, None]]).astype(np.float32)
        hit = self.scene.cast_rays(o3d.core.Tensor(rays))["t_hit"].numpy()
        return (np.einsum("ij,ij->i", n, -d) > 0) & (hit >= dist - self.eps)


def _unit(v):
    return v / np.linalg.norm(v)


def _rotate(v, axis, angle):
    axis = _unit(axis)
    return v * np.cos(angle) + np.cross(axis, v) * np.sin(angle) + axis * axis.dot(v) * (1 - np.cos(angle))


class ViewPair:
    """The model's and the scene's regions: in_model(x, n), in_scene(x, n)
    are boolean masks; viewpoints for orienting normals."""


def view_pair(surface, overlap, rng, visibility=None):
    """Regions of the model and of the scene whose area overlap is
    `overlap` of the model's area (measured on REFERENCE_SAMPLES samples).
    Closed surfaces: the model is what a viewpoint sees; the scene what a
    second viewpoint, turned from the first, sees, cut by a plane. Sheets:
    both are the sheet cut by planes. Returns (pair, measured overlap)."""
    x, n = surface.sample(REFERENCE_SAMPLES, rng)
    size = np.sqrt(surface.area)
    pair = ViewPair()
    if surface.closed:
        dir_m = _unit(rng.normal(size=3))
        vm = surface.center + 3 * size * dir_m
        axis = np.cross(dir_m, rng.normal(size=3))
        in_m = visibility(vm, x, n)
        for angle in np.radians([50, 40, 30, 20, 10, 0]):
            vs = surface.center + _rotate(vm - surface.center, axis, angle)
            seen = visibility(vs, x, n)
            if (seen & in_m).sum() >= overlap * in_m.sum():
                break
        u = _unit(vs - vm) if angle > 0 else _unit(np.cross(dir_m, axis))
        tu = x @ u
        both = np.sort(tu[seen & in_m])
        c = both[len(both) - int(round(overlap * in_m.sum()))] if overlap * in_m.sum() < len(both) else -np.inf
        pair.in_model = lambda p, q, vm=vm: visibility(vm, p, q)
        pair.in_scene = lambda p, q, vs=vs, u=u, c=c: visibility(vs, p, q) & (p @ u >= c)
        pair.view_model, pair.view_scene = vm, vs
    else:
        ang = rng.uniform(0, 2 * np.pi)
        u = np.array([np.cos(ang), np.sin(ang), 0.0])
        w = _rotate(u, [0, 0, 1], rng.uniform(-0.5, 0.5))   # the scene's cut, turned a little
        tu, tw = x @ u, x @ w
        a = np.quantile(tu, 0.6)                               # the model: 60 % of the sheet
        in_m = tu <= a
        tw_m = np.sort(tw[in_m])
        c = tw_m[len(tw_m) - int(round(overlap * len(tw_m)))]
        pair.in_model = lambda p, q, u=u, a=a: p @ u <= a
        pair.in_scene = lambda p, q, w=w, c=c: p @ w >= c
        above = surface.center + np.array([0, 0, 3 * size])
        pair.view_model = pair.view_scene = above
    in_s = pair.in_scene(x, n)
    pair.model_share = in_m.mean()
    pair.scene_share = in_s.mean()
    return pair, (in_m & in_s).sum() / in_m.sum()
