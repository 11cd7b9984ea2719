"""The registration: consistent matches and the rigid pose between two point clouds."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import List, Optional

import numpy as np
from numpy.typing import ArrayLike, NDArray  # noqa: F401 (NDArray: the hints PoseGroup inherits from Group)

from . import _core
from .grouping import Group
from ._inputs import as_array, count, index_array, points_array, real_scalar, thread_count, transpose_hint, warn, NON_FINITE_HINT

_LAYOUTS = ("auto", "dense", "sparse")
# The keyword arguments of match() that are the core's options, one per row
# of its table.
_OPTION_NAMES = frozenset(row[0] for row in _core.match_options)


@dataclass(frozen=True, repr=False)
class PoseGroup(Group):
    """A group of mutually consistent matches (see :class:`tavrin.Group`:
    matches as 0-based indices into the candidates) and the pose it
    proposes.

    Attributes
    ----------
    R, t : ndarray or None
        The pose the group proposes (None when its model samples do not
        determine one).
    gathered : int
        The candidates that pose gathers (-1 without a pose).
    """

    R: Optional[np.ndarray] = None
    t: Optional[np.ndarray] = None
    gathered: int = -1

    def __repr__(self) -> str:
        return f"PoseGroup({len(self.matches)} matches, payoff {self.payoff:.4g}, gathered {self.gathered})"


@dataclass(frozen=True, repr=False)
class MatchResult:
    """What :func:`match` returns.

    Attributes
    ----------
    selected : ndarray of int
        0-based indices of the chosen candidates (the first of duplicates), ascending.
    matches : ndarray of int, shape (K, 2)
        Those candidates, (scene, model) per row.
    correspondence_set : ndarray of int, shape (K, 2)
        The same pairs, as Open3D's ``RegistrationResult`` names them
        (source = model, target = scene: column 0 the model sample).
    R, t : ndarray or None
        The pose: ``P[s] ~ R @ Q[m] + t`` (None without one; the best pose
        found, also when the status is "weak").
    transformation : ndarray or None
        The (d+1)-by-(d+1) homogeneous transform of R and t.
    residuals : ndarray of float64
        ``|R @ Q[m] + t - P[s]|`` of each chosen match (NaN without a pose).
    fitness : float
        As Open3D's: the share of model points (source) that the pose puts
        within ``inlier_distance`` of a scene point (target); over the
        input points themselves from the points alone, over the samples
        with candidates given. 0 without a pose.
    inlier_rmse : float
        The root mean square of those points' distances to their nearest
        scene points (0 when none lies within reach; NaN without a pose).
    inlier_distance : float
        The distance that counts as an inlier: the pose tolerance
        (``params["tolerance"]``; NaN without a pose).
    selected_share : float
        Chosen matches per model sample (what ``fitness`` meant before it
        took Open3D's meaning).
    refined : bool
        The final refinement (``refine``) fitted the points better, so its
        pose is R, t and the selection comes from it.
    R_before, t_before : ndarray or None
        The pose before the refinement (None where it did not run: off, or
        no "ok" answer).
    fitness_before, inlier_rmse_before : float
        That pose's fitness and inlier_rmse within the same
        ``inlier_distance`` (NaN where the refinement did not run).
    rivals : list of dict
        The distinct poses the decision weighed (empty without a pose):
        the answer's first (as decided, before any refinement), then the
        others, those that fit best first (at most 8 of them). Each has
        "R", "t", "fitness" and "inlier_rmse" (its fit over the samples,
        as ``fitness`` reads it, within the spacing or the tolerance
        given; from the points alone over the keypoints) and "matches"
        (the candidates it gathers). Where the status is "weak" because
        another pose fits about as well (a symmetric shape, or too little
        overlap), a user can choose among them.
    status : str
        "ok"; "none" (no candidates, or no group of min_size matches);
        "weak" (no pose stands out: nothing is chosen); "degenerate" (the
        model samples of every group lie on a line, or spread across it by
        less than a millionth of their length: the first group is chosen
        without a pose; a plane determines one).
    message : str
        One line saying what the status means for these data.
    groups : list of PoseGroup
    duplicates : int
        Duplicate candidates dropped.
    params : dict
        The parameters used: spacing, sigma, min_dist, tolerance, layout,
        threshold, max_dist, rigid.
    timings : dict
        Seconds: prepare, distances, payoff, solver, groups, pose, refine;
        total, their sum. From the points alone also keypoints, normals, features
        and candidates, before them, and total is the whole call's.
    candidates : ndarray of int, shape (N, 2)
        The candidates ``selected`` indexes: those given or, from the
        points alone, those the call made, as rows of P and Q.
    keypoints : dict or None
        From the points alone, what the registration worked on: "scene"
        and "model" keypoints ((m, 3) arrays: the voxel grid's means),
        "scene_rows" and "model_rows" (each keypoint's nearest row of P or
        Q), "candidates" (as keypoint numbers), "voxel", "normal_radius",
        "feature_radius", "neighbours", "turned_over" (the answer came from
        the model's normals turned over: an open surface has no inside, so
        both ways are tried) and "overlap" (model keypoints the pose puts
        within a voxel of a scene keypoint); None when candidates are given.
    """

    selected: np.ndarray
    matches: np.ndarray
    R: Optional[np.ndarray]
    t: Optional[np.ndarray]
    transformation: Optional[np.ndarray]
    residuals: np.ndarray
    fitness: float
    inlier_rmse: float
    status: str
    message: str
    groups: List[PoseGroup] = field(default_factory=list)
    duplicates: int = 0
    params: dict = field(default_factory=dict)
    timings: dict = field(default_factory=dict)
    candidates: Optional[np.ndarray] = None
    keypoints: Optional[dict] = None
    inlier_distance: float = math.nan
    selected_share: float = 0.0
    refined: bool = False
    R_before: Optional[np.ndarray] = None
    t_before: Optional[np.ndarray] = None
    fitness_before: float = math.nan
    inlier_rmse_before: float = math.nan
    rivals: List[dict] = field(default_factory=list)

    @property
    def correspondence_set(self) -> np.ndarray:
        return self.matches[:, ::-1].copy()

    def __repr__(self) -> str:
        return f"MatchResult(status={self.status!r}, {len(self.selected)} matches, message={self.message!r})"


def _points(name, value):
    a = points_array(name, value) if hasattr(value, "points") else as_array(name, value)
    if a.dtype.kind not in "iufb" or a.dtype.kind == "b":
        raise TypeError(f"{name} must hold real numbers, not {a.dtype}.")
    if a.ndim != 2 or a.shape[0] == 0:
        raise ValueError(f"{name} must be a real (n, d) array with one sample per row, not shape {a.shape}.")
    a = np.asfortranarray(a, dtype=np.float64)
    if not np.isfinite(a).all():
        raise ValueError(f"{name} must hold finite numbers (no NaN or Inf); {NON_FINITE_HINT}.")
    return a


def _distances(name, value, points):
    a = as_array(name, value)
    if a.dtype != np.float64 or a.ndim != 2 or a.shape[0] != a.shape[1]:
        raise ValueError(f"{name} must be a square float64 matrix of distances between the samples of {points}.")
    if a.size and (not np.isfinite(a).all() or a.min() < 0):
        raise ValueError(f"{name} must hold non-negative finite distances.")
    return np.asfortranarray(a)


def match(P: ArrayLike, Q: ArrayLike, matches: Optional[ArrayLike] = None, *, DS: Optional[ArrayLike] = None,
          DM: Optional[ArrayLike] = None, spacing: Optional[float] = None, sigma: Optional[float] = None,
          min_dist: Optional[float] = None, tolerance: Optional[float] = None, rigid: Optional[bool] = None,
          max_groups: Optional[float] = None, min_size: Optional[int] = None, starts: Optional[int] = None,
          toll: Optional[float] = None, max_iters: Optional[int] = None, layout: Optional[str] = None,
          dense_limit: Optional[float] = None, threshold: Optional[float] = None, max_dist: Optional[float] = None,
          voxel: Optional[float] = None, keypoints: Optional[int] = None, normal_radius: Optional[float] = None,
          feature_radius: Optional[float] = None, neighbours: Optional[int] = None, mutual: Optional[bool] = None,
          ratio: Optional[float] = None, refine: Optional[bool] = None, verbose: bool = False,
          threads: Optional[int] = None) -> MatchResult:
    """Consistent matches and the rigid motion between two point clouds.

    Chooses, among candidate matches between the samples of a scene P and
    of a model Q, the ones that agree with each other, and the pose that
    moves the model onto the scene: the same computation, bit for bit, as
    Octave's ``tavrin_match`` (with 0-based indices).

    Without ``matches`` (3-D points only), the candidates come from the
    points alone: both clouds are reduced to keypoints by one voxel grid
    (its side chosen so that the scene gives about ``keypoints`` of them,
    default 1500), each keypoint gets a normal (local principal
    components within ``normal_radius``, default 2 voxels, oriented
    consistently) and an FPFH descriptor (within ``feature_radius``,
    default 5 voxels), and each model keypoint is paired with the
    ``neighbours`` (default 3, from 1 to 1024) scene keypoints of nearest descriptors
    (``mutual`` and ``ratio`` as in :func:`tavrin.candidates`); the
    registration then runs between the keypoints. ``voxel`` sets the grid's
    side instead. An open surface has no inside, so its normals may come
    out turned one way in the scene and the other in the model: the
    model's descriptors are computed both ways, each gives its candidates
    and its registration (the turned-over way only where the first gives
    no answer, or where a cloud's normals do not face clearly away from
    its centroid, as on a sheet), and the answer kept is the one whose
    pose puts more model keypoints within a voxel of a scene keypoint.
    Last, its pose is refined on the whole clouds (``refine``, on by
    default here).

    Parameters
    ----------
    P, Q : (nS, d) and (nM, d) array_like, or Open3D PointClouds
        Scene and model samples, one per row (d = 2 or 3 for a pose, any d
        with ``rigid=False``), finite, of magnitude from 1e-153 to 1e153
        (the largest coordinate at least 1e-153, none above 1e153; their
        spacing too: beyond, squared distances overflow or lose their
        digits, and ValueError says so at once); None for both when only
        DS and DM are given.
    matches : (N, 2) array_like of int, optional
        Candidate (scene, model) sample pairs, 0-based (e.g. from
        :func:`tavrin.candidates`); left out, from the points alone.
    DS, DM : (nS, nS) and (nM, nM) float64 arrays, optional
        Distances between the samples (e.g. geodesic); default the
        Euclidean distances of P and Q.
    spacing : float, optional
        h, default the mean nearest-neighbour distance of the scene samples,
        made robust: samples far closer together than the cloud's typical
        cell (duplicates, near-duplicates) count as one place, and stray
        samples, whose nearest neighbour lies 32 times the median nearest
        distance away or more (outliers, a point far off), are left out
        where they would move the mean by more than 1 %; on a cloud
        without such samples, the plain mean.
    sigma, min_dist : float, optional
        The payoff's parameters, default 1/h**2 and h.
    tolerance : float, optional
        How far a scene sample may lie from its moved model sample for the
        match to agree with a pose; default from the residuals of each
        group's own fit, at least h.
    rigid : bool, optional
        Fit a pose; default True when P and Q are given.
    max_groups, min_size, starts, toll, max_iters
        The group extraction's settings: default 10 groups (or math.inf),
        of at least 3 matches, 5 starts per group on the sparse layout,
        tolerance 1e-7 (relative to the payoff's largest entry), and
        max(10000, 20 N) steps per run.
    layout : {"auto", "dense", "sparse"}
        Default "auto": dense up to ``dense_limit`` (default 1000)
        candidates, sparse above.
    threshold : float
        Payoffs up to it (default 1e-6) are not stored in the sparse layout.
    max_dist : float
        On the sparse layout, pairs of matches farther apart than this in
        the scene or the model earn nothing; default inf up to 20000
        candidates, 10 h above (the groups are then local patches, which
        the pose hypotheses pool).
    refine : bool, optional
        The final refinement of an "ok" answer's pose on the 3-D points:
        robust point-to-plane ICP on the clouds thinned by a fine voxel grid
        (half the keypoints' voxel from the points alone, half the spacing
        with candidates), starting at the pose tolerance; its pose is kept
        only where it fits the points better (lower ``fitness *
        inlier_rmse**2 + (1 - fitness) * inlier_distance**2``), and the
        selection then comes from it (one candidate per model sample
        within twice the median residual of the matches selected before,
        at most the spacing or the tolerance given).
        Default True from the points alone, False with matches.
    verbose : bool
        Print one line per stage.
    threads : int, optional
        The most threads to split the work over; default TAVRIN_THREADS,
        else every core. The result is the same for every count.

    voxel, keypoints, normal_radius, feature_radius, neighbours, mutual, ratio
        The settings of the match from points alone (see above).

    Returns
    -------
    MatchResult
        Every status but "ok" also raises a :class:`tavrin.TavrinWarning`.

    Examples
    --------
    >>> rng = np.random.default_rng(1)
    >>> P = rng.random((60, 3))
    >>> a = 0.5; R = np.array([[np.cos(a), -np.sin(a), 0], [np.sin(a), np.cos(a), 0], [0, 0, 1]])
    >>> Q = (P[:40] - 2) @ R
    >>> M = np.column_stack([np.r_[0:40, 40:60], np.r_[0:40, 0:20]])
    >>> r = match(P, Q, M)
    >>> r.status, r.selected.tolist() == list(range(40))
    ('ok', True)
    """
    given = {name: value for name, value in locals().items() if name in _OPTION_NAMES}
    points_only = matches is None
    points = P is not None or Q is not None
    P_in = Q_in = None
    if points:
        P_in = _points("P", P)
        Q_in = _points("Q", Q)
        sideways = all(x.shape[0] <= 3 < x.shape[1] for x in (P_in, Q_in))
        hint = " (one sample per row: transpose P and Q?)" if sideways else ""
        if P_in.shape[1] != Q_in.shape[1]:
            hint = transpose_hint(P_in.shape, Q_in.shape, "P", "Q", "sample")
            raise ValueError(f"Q must have as many columns (coordinates) as P{hint}.")
        if sideways and rigid is not False:
            raise ValueError(f"A rigid match takes points of 2 or 3 coordinates, not {P_in.shape[1]}{hint}.")
    # The core's usage rules: points alone or candidates, DS with DM, 3-D only.
    point_options = any(given[row[0]] is not None for row in _core.match_options if row[2] == "points")
    fault = _core.match_usage(not points_only, points, P_in.shape[1] if points else 0, DS is not None,
                              DM is not None, point_options, -1 if rigid is None else int(bool(rigid)))
    if fault is not None:
        raise ValueError(fault)
    settings = _settings(given, "match")
    if points_only:
        raw = _core.match_points(P_in, Q_in, settings, _settings(given, "points"), thread_count(threads))
        return _result(raw, raw["candidates"], raw["keypoints"])
    DS_in = None if DS is None else _distances("DS", DS, "P")
    DM_in = None if DM is None else _distances("DM", DM, "Q")
    M = index_array("matches", matches, 2, np.int64) if np.size(matches) else np.zeros((0, 2), np.int64)
    if M.ndim != 2 or M.shape[1] != 2:
        raise ValueError(f"matches must have shape (N, 2): (scene, model) per row, not {M.shape}.")
    if M.size and (M.min() < 0 or M.max() > 2**31 - 1):
        raise ValueError("matches must hold sample indices between 0 and 2^31-1.")
    scene = np.ascontiguousarray(M[:, 0], dtype=np.int64)
    model = np.ascontiguousarray(M[:, 1], dtype=np.int64)
    raw = _core.match(P_in, Q_in, DS_in, DM_in, scene, model, settings, thread_count(threads))
    return _result(raw, M, None)


def _settings(given, stage):
    """The options of one stage ("match" or "points") of the core's table
    that are given, checked and converted (numbers as floats, counts as
    whole numbers, flags as bools): the defaults and the ranges are the
    core's."""
    settings = {}
    for name, kind, row_stage, whole, infinite in _core.match_options:
        value = given[name]
        if row_stage != stage or (value is None and name != "verbose"):
            continue
        if kind == "layout":
            if value not in _LAYOUTS:
                raise ValueError(f"layout must be 'auto', 'dense' or 'sparse', not {value!r}.")
            settings[name] = value
        elif kind == "flag":
            settings[name] = bool(value)
        elif whole and stage == "points":
            # Integers only here; their range is the core's rule, in its
            # words (values past any limit clamped to one past it).
            settings[name] = float(min(max(count(name, value, -math.inf, math.inf), -1), 2**53))
        elif whole:
            settings[name] = math.inf if (infinite and value == math.inf) else float(count(name, value, 1))
        else:
            settings[name] = real_scalar(name, value, allow_nan=False)
    return settings


def _result(raw, M, keypoints):
    """The MatchResult of the core's answer on candidates M ((N, 2))."""
    selected = raw["selected"].astype(np.int64)
    R, t = raw["R"], raw["t"]
    transformation = None
    if R is not None:
        d = R.shape[0]
        transformation = np.eye(d + 1)
        transformation[:d, :d] = R
        transformation[:d, d] = t
    groups = [PoseGroup(g["matches"].astype(np.int64), g["population"], g["payoff"], g["steps"], g["error"],
                        g["start"], g["R"], g["t"], g["gathered"]) for g in raw["groups"]]
    result = MatchResult(selected, M[selected].reshape(-1, 2), R, t, transformation, raw["residuals"],
                         raw["fitness"], raw["inlier_rmse"], raw["status"], raw["message"], groups,
                         raw["duplicates"], raw["params"], raw["timings"], M, keypoints, raw["inlier_distance"],
                         raw["selected_share"], raw["refined"], raw["R_before"], raw["t_before"],
                         raw["fitness_before"], raw["inlier_rmse_before"], raw["rivals"])
    if result.status != "ok":
        warn(result.message)
    return result
