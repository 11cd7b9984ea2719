"""Correspondences between two meshes of one body in two poses, and their
error, over the same cores as Octave's ``tavrin_correspond`` and
``tavrin_map_error``."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Optional

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._inputs import index_array, real_array, real_scalar, thread_count, vertex_array, warn

_NUMBERS = ("samples", "eigenpairs", "scales", "neighbours", "sigma", "min_dist", "max_groups", "min_size", "anchors")


@dataclass(frozen=True, repr=False)
class CorrespondResult:
    """What :func:`correspond` returns (0-based vertex numbers).

    Attributes
    ----------
    status : str
        "ok"; "weak" where a second map fits about as well (its matches at
        least half the best's: the left-right flip of a symmetric body), the
        rival then in the ``rival_*`` fields (of the two, the map whose
        vertices' signatures agree better with their images' is the one
        selected); "none" where no map of
        ``min_size`` matches agrees (matches and map are then empty).
    message : str
        What was found, in words.
    matches : ndarray of int64, shape (K, 2)
        The selected matches, (scene vertex, model vertex) per row: model
        samples, each placed on the scene by the dense map.
    sample_matches : ndarray of int64, shape (K, 2)
        The same model samples with the scene samples the dynamics matched
        them to.
    map : ndarray of int64, shape (nVM,)
        The scene vertex of every model vertex.
    cost : ndarray of float64, shape (nVM,)
        The root mean square mismatch of each model vertex's anchor
        distances with its scene vertex's.
    map_face : ndarray of int64, shape (nVM,)
        The scene triangle of every model vertex's point (a triangle
        around its ``map`` vertex, of least anchor mismatch).
    map_weights : ndarray of float64, shape (nVM, 3)
        The point's barycentric weights over that triangle's corners, in
        the order of the triangle's row of FS.
    map_points : ndarray of float64, shape (nVM, 3)
        The point's coordinates on the scene.
    rival_matches, rival_sample_matches, rival_map, rival_cost, rival_map_face, rival_map_weights, rival_map_points
        The rival map's, empty unless the status is "weak".
    scene_samples, model_samples : ndarray of int64
        The farthest-point samples.
    candidates : ndarray of int64, shape (N, 2)
        The candidates, as (scene, model) vertices.
    groups : list of dict
        matches (into candidates), payoff, iters, map (0 the best, 1 the
        rival, ...).
    params : dict
        spacing, sigma, min_dist, scene_area.
    timings : dict
        Seconds: checks, samples, signatures, candidates, groups, map, total.
    """

    status: str
    message: str
    matches: np.ndarray
    sample_matches: np.ndarray
    map: np.ndarray
    cost: np.ndarray
    rival_matches: np.ndarray
    rival_sample_matches: np.ndarray
    rival_map: np.ndarray
    rival_cost: np.ndarray
    scene_samples: np.ndarray
    model_samples: np.ndarray
    candidates: np.ndarray
    map_face: np.ndarray = field(default_factory=lambda: np.zeros(0, np.int64))
    map_weights: np.ndarray = field(default_factory=lambda: np.zeros((0, 3)))
    map_points: np.ndarray = field(default_factory=lambda: np.zeros((0, 3)))
    rival_map_face: np.ndarray = field(default_factory=lambda: np.zeros(0, np.int64))
    rival_map_weights: np.ndarray = field(default_factory=lambda: np.zeros((0, 3)))
    rival_map_points: np.ndarray = field(default_factory=lambda: np.zeros((0, 3)))
    groups: List[dict] = field(default_factory=list)
    params: dict = field(default_factory=dict)
    timings: dict = field(default_factory=dict)

    def __repr__(self) -> str:
        return f"CorrespondResult(status={self.status!r}, {len(self.matches)} matches, message={self.message!r})"


def _faces(name, value, vertices):
    """(m, 3) 0-based vertex numbers as Fortran-ordered float64 (the core
    checks that they are whole and in range, in the Octave entry's words)."""
    a = real_array(name, value, 2, order="K")
    if a.shape[1] != 3:
        raise ValueError(f"{name} must be an integer array with one triangle per row (m-by-3 vertex numbers of "
                         f"{vertices}), not shape {a.shape}.")
    return np.asfortranarray(a)


def correspond(VS: ArrayLike, FS: ArrayLike, VM: ArrayLike, FM: ArrayLike, *, samples: Optional[int] = None,
               eigenpairs: Optional[int] = None, scales: Optional[int] = None, kind: Optional[str] = None,
               neighbours: Optional[int] = None, sigma: Optional[float] = None, min_dist: Optional[float] = None,
               max_groups: Optional[int] = None, min_size: Optional[int] = None, anchors: Optional[int] = None,
               verbose: bool = False, threads: Optional[int] = None) -> CorrespondResult:
    """Correspondence between two meshes of one body in two poses.

    Maps every vertex of the model mesh (VM, FM) to a vertex of the scene
    mesh (VS, FS) where the body may have bent between them: the same
    computation, bit for bit, as Octave's ``tavrin_correspond`` (with
    0-based numbers). Farthest-point samples on each mesh and their
    geodesic distances; wave (or heat) kernel signatures at the samples;
    candidates, the ``neighbours`` nearest scene signatures of each model
    sample; groups of mutually consistent candidates on the payoff
    exp(-sigma (dS - dM)^2), each removing only its own matches; groups
    that agree with an earlier one gathered into maps; and the dense map:
    each model vertex to the scene vertex whose geodesic distances to the
    ``anchors`` (selected matches spread over the model) best agree with
    its own. No pose stage: the meshes need not be rigid copies.

    Parameters
    ----------
    VS, VM : (n, 3) array_like
        Vertices, one per row, finite.
    FS, FM : (m, 3) array_like of int
        Triangles of 0-based vertex numbers (as :func:`tavrin.read` gives
        them). Each mesh must be one connected manifold piece without
        degenerate triangles or unreferenced vertices.
    samples : int
        Farthest-point samples per mesh (default 400; at most its vertices).
    eigenpairs, scales : int
        Laplacian eigenpairs of the signatures (default 50) and values of
        each (default 100).
    kind : {"wks", "hks"}
        Wave (default) or heat kernel signature.
    neighbours : int
        Candidates per model sample (default 5).
    sigma, min_dist : float
        The payoff's parameters, default 1/h**2 and h (h the mean geodesic
        distance of a scene sample to its nearest other).
    max_groups, min_size : int
        Groups extracted (default 10) and the fewest matches of a group and
        of a map (default 5).
    anchors : int
        Selected matches the dense map is extended from (default 40).
    verbose : bool
        Print one line per stage.
    threads : int, optional
        The most threads to split the work over; default TAVRIN_THREADS,
        else every core. The result is the same for every count.

    Returns
    -------
    CorrespondResult
        A status other than "ok" also raises a :class:`tavrin.TavrinWarning`.

    Examples
    --------
    >>> VS, FS = tavrin.read("examples/data/body_rest.off")[:2]  # doctest: +SKIP
    >>> VM, FM = tavrin.read("examples/data/body_posed.off")[:2]      # doctest: +SKIP
    >>> r = tavrin.correspond(VS, FS, VM, FM)                          # doctest: +SKIP
    """
    VS_in, VM_in = vertex_array("VS", VS, "n", False), vertex_array("VM", VM, "n", False)
    FS_in, FM_in = _faces("FS", FS, "VS"), _faces("FM", FM, "VM")
    given = dict(samples=samples, eigenpairs=eigenpairs, scales=scales, neighbours=neighbours, sigma=sigma,
                 min_dist=min_dist, max_groups=max_groups, min_size=min_size, anchors=anchors)
    settings = {}
    for name in _NUMBERS:
        value = given[name]
        if value is None:
            continue
        settings[name] = real_scalar(name, value, allow_nan=False)
    if kind is not None:
        if not isinstance(kind, str):
            raise TypeError(f"kind must be 'wks' or 'hks', not {type(kind).__name__}.")
        settings["kind"] = kind
    settings["verbose"] = bool(verbose)
    raw = _core.correspond(VS_in, FS_in, VM_in, FM_in, settings, thread_count(threads))
    result = CorrespondResult(**raw)
    if result.status != "ok":
        warn(result.message)
    return result


def map_error(VS: ArrayLike, FS: ArrayLike, map: ArrayLike, truth: ArrayLike, *,
              threads: Optional[int] = None) -> np.ndarray:
    """Normalized geodesic error of a map onto a mesh.

    For each point i, the geodesic distance on the scene mesh (VS, FS)
    between the vertex ``map[i]`` it is mapped to and its true vertex
    ``truth[i]``, divided by the square root of the scene's area: the
    measure of the shape-correspondence literature, the same for a mesh of
    any size; the same doubles as Octave's ``tavrin_map_error``.

    Parameters
    ----------
    VS : (n, 3) array_like
    FS : (m, 3) array_like of int, 0-based
    map, truth : (k,) array_like of int
        Scene vertex numbers (0-based): e.g. ``result.map`` of
        :func:`correspond` (or ``result.matches[:, 0]``) and the true ones.
    threads : int, optional
        The most threads the geodesic solves split over; default
        TAVRIN_THREADS, else every core. The same doubles for every count.

    Returns
    -------
    ndarray of float64, shape (k,)

    Notes
    -----
    The cumulative curve over thresholds 0 to 0.25 and the mean::

        t = np.linspace(0, 0.25, 101)
        curve = (e[:, None] <= t).mean(axis=0)
        e.mean()

    and the share of symmetric flips, with ``mirror[v]`` the scene vertex
    symmetric to v: ``(map_error(VS, FS, map, mirror[truth]) < e).mean()``.
    """
    VS_in = vertex_array("VS", VS, "n", False)
    FS_in = _faces("FS", FS, "VS")
    m = index_array("map", map, 1, np.int64)
    t = index_array("truth", truth, 1, np.int64)
    return _core.map_error(VS_in, FS_in, m, t, thread_count(threads))
