"""The deformable benchmark's problems: two poses of one body, each
remeshed independently, with the truth of every model vertex.

A problem is made from a body (the bunny, horse and cat of Debian's
glmark2-data, and a bumpy sheet), a seed and a variant:

  full      two poses, both whole, no noise;
  partial   the model with a patch (15 % of its vertices) cut away;
  noisy     both with Gaussian noise of 0.2 mean edge lengths per
            coordinate;
  inflated  the scene's pose with one patch swollen (not isometric).

Each pose is a random deformation of the body (limb and trunk bends with
smooth skinning; the sheet rolled onto a cylinder), remeshed to its own
size (scene about 10^4 vertices, the model 0.8 to 1.25 times that); then
both are put in one of four units taking turns (scale 1e-3, 1, 1e3, and 1
moved 1e6 from the origin) and each turned by its own random rotation.

The truth of model vertex i is the scene vertex nearest the scene's point
at the same place on the body (so it exists whenever the scene is whole:
only the model is ever cut). Where the body has a mirror symmetry (a
reflection plane through its centroid along a principal axis mapping the
surface onto itself within 1 % of sqrt(area)), sym_truth is the scene
vertex of the mirrored place: a map nearer it than the truth is a flip.
"""

import numpy as np

from . import meshes, poses, remesh

BODIES = ["bunny", "horse", "cat", "sheet"]
VARIANTS = ["full", "partial", "noisy", "inflated"]
UNITS = [(1e-3, 0.0), (1.0, 0.0), (1e3, 0.0), (1.0, 1e6)]
TUNING_SEEDS = [1, 2]
HELD_OUT_SEEDS = [11, 12]
SYMMETRY_TOLERANCE = 0.01
CUTS = {"partial": 0.15}
NOISE = {"noisy": 0.2}


class Body:
    """An undeformed body at unit area, its limb tips and its mirror."""

    def __init__(self, name):
        self.name = name
        if name == "sheet":
            V, F = poses.sheet()
        else:
            V, F = meshes.load_body(name)
        self.V, self.F = poses.normalized(V, F), F
        self.tips = [] if name == "sheet" else poses.extremities(self.V, self.F, 7)[1:]
        self.project = remesh.Projector(self.V, self.F)
        self.mirror = self.find_mirror()

    def find_mirror(self):
        """(centre, normal) of a reflection plane mapping the body onto
        itself, or None."""
        if self.name == "sheet":
            return np.zeros(3), np.array([0.0, 1.0, 0.0])
        c = self.V.mean(0)
        axes = np.linalg.svd(self.V - c, full_matrices=False)[2]
        best = None
        for n in axes:
            R = self.V - 2 * np.outer((self.V - c) @ n, n)
            gap = np.linalg.norm(self.project(R)[2] - R, axis=1).mean()
            if best is None or gap < best[0]:
                best = (gap, n)
        return (c, best[1]) if best[0] < SYMMETRY_TOLERANCE else None

    def mirrored(self, face, bary):
        """The mirror image (face, bary) of places on the body."""
        c, n = self.mirror
        X = self.project.point(face, bary)
        X = X - 2 * np.outer((X - c) @ n, n)
        f, b, _ = self.project(X)
        return f, b

    def pose(self, rng, inflated):
        if self.name == "sheet":
            P = poses.roll(rng, self.V)
            return poses.inflate(rng, P, self.F, rest=self.V) if inflated else P
        return poses.pose(rng, self.V, self.F, self.tips, inflated)


class Problem:
    """Scene (VS, FS) and model (VM, FM) as given to the methods; the
    scene without noise at unit area (VS_clean) for the evaluation; truth
    and sym_truth (or None), scene vertex indices per model vertex."""

    def __init__(self, **kw):
        self.__dict__.update(kw)

    def __repr__(self):
        return f"{self.name}: scene {len(self.VS)}, model {len(self.VM)} vertices"


def random_rotation(rng):
    q, r = np.linalg.qr(rng.normal(size=(3, 3)))
    q = q * np.sign(np.diag(r))
    return q if np.linalg.det(q) > 0 else -q


def nearest_corner(FS, VS, face, point):
    corners = FS[face]
    d = np.linalg.norm(VS[corners] - point[:, None, :], axis=2)
    return corners[np.arange(len(face)), np.argmin(d, axis=1)]


def scene_vertex(body, PS, S_project, FS, VS, face, bary):
    """The scene vertex nearest the scene pose's point (face, bary)."""
    X = np.einsum("nk,nkd->nd", bary, PS[body.F[face]])
    f, _, Y = S_project(X)
    return nearest_corner(FS, VS, f, Y)


def noise_of(rng, V, F, scale):
    e = np.concatenate([F[:, [0, 1]], F[:, [1, 2]]])
    h = np.linalg.norm(V[e[:, 0]] - V[e[:, 1]], axis=1).mean()
    return V + rng.normal(scale=scale * h, size=V.shape)


def make(body, seed, variant, index, scene_vertices=10000, spread=True):
    """One problem; index turns the units. Without spread both meshes
    get scene_vertices (the timing problems)."""
    rng = np.random.default_rng([seed, BODIES.index(body.name), VARIANTS.index(variant)])
    nS = int(scene_vertices * rng.uniform(0.9, 1.1)) if spread else scene_vertices
    nM = int(nS * rng.uniform(0.8, 1.25)) if spread else scene_vertices
    PS = body.pose(rng, inflated=variant == "inflated")
    PM = body.pose(rng, inflated=False)
    VS, FS, fS, bS = remesh.remesh(rng, PS, body.F, nS)
    VM, FM, fM, bM = remesh.remesh(rng, PM, body.F, nM)
    cut = CUTS.get(variant, 0.0)
    if cut:
        VM, FM, kept = remesh.cut(rng, VM, FM, cut)
        fM, bM = fM[kept], bM[kept]
    S_project = remesh.Projector(VS, FS)
    truth = scene_vertex(body, PS, S_project, FS, VS, fM, bM)
    sym_truth = None
    if body.mirror is not None:
        sym_truth = scene_vertex(body, PS, S_project, FS, VS, *body.mirrored(fM, bM))
    VS_clean = VS.copy()
    if NOISE.get(variant):
        VS, VM = noise_of(rng, VS, FS, NOISE[variant]), noise_of(rng, VM, FM, NOISE[variant])
    unit, offset = UNITS[index % len(UNITS)]
    VS = (VS @ random_rotation(rng).T) * unit + offset
    VM = (VM @ random_rotation(rng).T) * unit + offset
    return Problem(name=f"{body.name}/{variant}/{seed}", body=body.name, variant=variant, seed=seed,
                   unit=unit, offset=offset, VS=VS, FS=FS, VM=VM, FM=FM, VS_clean=VS_clean,
                   truth=truth, sym_truth=sym_truth, place_model=(fM, bM), place_scene=(fS, bS))


def seeds_of(text):
    return {"tuning": TUNING_SEEDS, "held-out": HELD_OUT_SEEDS,
            "all": TUNING_SEEDS + HELD_OUT_SEEDS}.get(text) or [int(s) for s in text.split(",")]


def problems(seeds, bodies=BODIES, variants=VARIANTS, scene_vertices=10000, folder=None, jobs=1):
    """Every (seed, body, variant) problem in turn; with a folder, kept
    there (made ahead in jobs processes) and read back."""
    items = listing(seeds, bodies, variants)
    if folder:
        prepare(folder, items, scene_vertices, jobs)
    cache = {}
    for seed, name, variant, index in items:
        if folder:
            yield cached(folder, seed, name, variant, index, scene_vertices)
            continue
        if name not in cache:
            cache[name] = Body(name)
        yield make(cache[name], seed, variant, index, scene_vertices)


ARRAYS = ["VS", "FS", "VM", "FM", "VS_clean", "truth"]


def save(p, path):
    np.savez(path, **{k: getattr(p, k) for k in ARRAYS},
             sym_truth=p.sym_truth if p.sym_truth is not None else np.zeros(0, np.int64),
             meta=np.array([p.name, p.body, p.variant, str(p.seed), repr(p.unit), repr(p.offset)]))


def load(path):
    z = np.load(path)
    name, body, variant, seed, unit, offset = (str(x) for x in z["meta"])
    sym = z["sym_truth"]
    return Problem(name=name, body=body, variant=variant, seed=int(seed), unit=float(unit), offset=float(offset),
                   sym_truth=sym if len(sym) else None, **{k: z[k] for k in ARRAYS})


def cached(folder, seed, body, variant, index, scene_vertices, spread=True):
    """Problem (seed, body, variant), made once and kept as an .npz in folder."""
    import os
    path = os.path.join(folder, f"{body}-{variant}-{seed}-{index}-{scene_vertices}-{int(spread)}.npz")
    if not os.path.exists(path):
        p = make(Body(body), seed, variant, index, scene_vertices, spread)
        save(p, path + ".tmp.npz")
        os.replace(path + ".tmp.npz", path)
    return load(path)


def listing(seeds, bodies=BODIES, variants=VARIANTS):
    """(seed, body, variant, index) of every problem, in the run's order."""
    out, index = [], 0
    for seed in seeds:
        for name in bodies:
            if name != "sheet" and not meshes.os.path.exists(meshes.body_path(name)):
                continue
            for variant in variants:
                out.append((seed, name, variant, index))
                index += 1
    return out


def prepare(folder, items, scene_vertices, jobs):
    """Make the missing problems of items in jobs processes."""
    import concurrent.futures as cf
    import multiprocessing as mp
    with cf.ProcessPoolExecutor(jobs, mp_context=mp.get_context("spawn")) as pool:
        list(pool.map(_cached_item, [(folder, *it, scene_vertices) for it in items]))


def _cached_item(args):
    folder, seed, body, variant, index, n = args
    cached(folder, seed, body, variant, index, n)
