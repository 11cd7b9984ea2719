"""Local shape descriptors of point clouds: oriented normals and FPFH
descriptors, and voxel downsampling to keypoints, over the same cores as
Octave's ``tavrin_features`` and ``tavrin_downsample``."""

from __future__ import annotations

import math
from typing import Optional, Tuple

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._inputs import count, index_array, real_array, real_scalar, thread_count, NON_FINITE_HINT

# Neighbour counts beyond every cloud: every neighbour within the radius.
_ALL = 2**62

FPFH_BINS = 33


def _points_of(name, value):
    """Points of a cloud: an array, or the points of an object that has them
    (an Open3D PointCloud: ``np.asarray(cloud.points)``)."""
    if hasattr(value, "points"):
        return np.asarray(value.points)
    return value


def _normals_of(cloud, n):
    """The normals an object with points carries (an Open3D PointCloud with
    normals), or None."""
    if not hasattr(cloud, "points") or not hasattr(cloud, "normals"):
        return None
    has = getattr(cloud, "has_normals", None)
    if callable(has) and not has():
        return None
    normals = np.asarray(cloud.normals)
    return normals if normals.ndim == 2 and len(normals) == n and n > 0 else None


def _fortran(name, value, columns):
    a = real_array(name, value, 2, order="K")
    if columns is not None and a.shape[1] != columns:
        hint = ""
        if a.shape[0] == columns and a.shape[1] != columns:
            hint = f"; transpose it ({name}.T) to pass {a.shape[1]} points given one per column"
        raise ValueError(f"{name} must have one point per row, shape (n, {columns}), not {a.shape}{hint}.")
    _finite_rows(name, a)
    return np.asfortranarray(a)


def _finite_rows(name, a):
    """Fails for NaN or Inf in a, naming the first row that holds them and,
    for points, how to drop them where they come from a file."""
    if not np.isfinite(a).all():
        bad = int(np.flatnonzero(~np.isfinite(a).all(axis=1))[0])
        hint = f"; {NON_FINITE_HINT}" if name == "points" else ""
        raise ValueError(f"{name} must not hold NaN or Inf; row {bad} does{hint}.")


def _radius(name, value):
    if value is None:
        return math.nan
    r = real_scalar(name, value, allow_nan=False)
    if not (r > 0 and math.isfinite(r)):
        raise ValueError(f"{name} must be a positive, finite number, not {r!r}.")
    return r


def _neighbours(name, value):
    if value == math.inf:
        return _ALL
    return count(name, value, 1, _ALL)


def features(points: ArrayLike, *, radius: Optional[float] = None, normal_radius: Optional[float] = None,
             max_nn: int = 100, normal_max_nn: int = 30, normals: Optional[ArrayLike] = None,
             keys: Optional[ArrayLike] = None,
             threads: Optional[int] = None) -> Tuple[np.ndarray, np.ndarray]:
    """FPFH descriptors and oriented normals of a point cloud.

    The counterpart of Octave's ``tavrin_features``, over the same cores with
    the same rules, defaults and doubles: descriptors come one per row here
    (one per column in Octave), as :func:`tavrin.candidates` takes them, and
    keys are 0-based.

    Normals (unless given) are the local principal components of each
    point's neighbours within ``normal_radius`` (at most ``normal_max_nn``
    nearest, the point itself among them; a point with fewer than 3 takes
    its 3 nearest), oriented consistently along a minimum spanning tree of
    the neighbour graph (Hoppe et al. 1992) so that each connected part
    faces away from its centroid, which no rigid motion changes.

    The descriptor of a point is its fast point feature histogram (Rusu,
    Blodow and Beetz 2009) over its neighbours within ``radius`` (at most
    ``max_nn`` nearest counting the point itself, which is then left out):
    three 11-bin histograms of theta, alpha and phi, each summing to 200 for
    a point with neighbours. It is the definition of Open3D's
    ``compute_fpfh_feature``: on the same points, normals and neighbourhoods
    the two agree to rounding (about 1e-13; ``bench/fpfh_compare.py``), the
    weighted sum running in row order here and in distance order there.

    Parameters
    ----------
    points : (n, 3) array_like of float, or an Open3D ``PointCloud``
        One point per row, finite. From an object with ``points`` (an
        Open3D ``PointCloud``) its points are taken, and its normals when it
        has them and ``normals`` is not given.
    radius : float, optional
        The neighbourhood of the descriptors; default 5 h, where h is the
        mean distance of each point to its nearest neighbour (coincident
        points left out).
    normal_radius : float, optional
        The neighbourhood of the normals; default 2 h.
    max_nn, normal_max_nn : int, optional
        At most this many nearest points (the point itself among them):
        default 100 for the descriptors, 30 for the normals; ``math.inf``
        for every point within the radius.
    normals : (n, 3) array_like of float, optional
        Unit normals, one per point: used as they are (neither normalised
        nor oriented).
    keys : (nk,) array_like of int, optional
        0-based rows to describe (repeats allowed); default every row. Their
        descriptors are those of the full result, bit for bit.
    threads : int, optional
        The most threads to split the work over (the same doubles for every
        count); default ``TAVRIN_THREADS``, else every core.

    Returns
    -------
    features : (nk, 33) ndarray of float64
        One descriptor per row: row j for ``keys[j]``, or for point j.
    normals : (n, 3) ndarray of float64
        The unit normals (or the given ones).

    Raises ValueError or TypeError for malformed arguments (and when a radius
    is to be derived but no two points are distinct), MemoryError when the
    neighbourhoods do not fit; Ctrl-C stops the call.

    Examples
    --------
    >>> F, N = features([[0, 0, 0], [1, 0, 0]], radius=2, normals=[[0, 0, 1], [0, 0, 1]])
    >>> np.flatnonzero(F[0]).tolist(), F[0, 5]
    ([5, 16, 27], 200.0)
    """
    given = normals
    P = _fortran("points", _points_of("points", points), 3)
    if given is None:
        given = _normals_of(points, len(P))
    N = None if given is None else _fortran("normals", given, 3)
    if N is not None and len(N) != len(P):
        raise ValueError(f"normals must have one row per point: {len(N)} rows for {len(P)} points.")
    K = None
    if keys is not None:
        K = index_array("keys", keys, 1, np.int64)
        if K.size and (K.min() < 0 or K.max() >= len(P)):
            j = int(np.flatnonzero((K < 0) | (K >= len(P)))[0])
            raise ValueError(f"keys[{j}] is {int(K[j])}, but there are {len(P)} points (valid: 0 to {len(P) - 1}).")
    return _core.features(P, N, K, _radius("radius", radius), _radius("normal_radius", normal_radius),
                          _neighbours("max_nn", max_nn), _neighbours("normal_max_nn", normal_max_nn),
                          thread_count(threads))


def downsample(points: ArrayLike, voxel: float) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Keypoints of a point cloud: one per occupied cell of a voxel grid.

    The counterpart of Octave's ``tavrin_downsample`` (same doubles; indices
    0-based here). Cubes of side ``voxel`` are anchored at the smallest
    coordinates: point i falls in cell ``floor((points[i] - points.min(0)) /
    voxel)``. Each occupied cell gives one keypoint, the mean of its points
    (summed in row order); keypoints are numbered in the order their cells
    are first met going down the rows.

    Parameters
    ----------
    points : (n, d) array_like of float, d = 1 to 3, or an Open3D ``PointCloud``
        One point per row, finite.
    voxel : float
        The side of a cell, positive and finite.

    Returns
    -------
    keypoints : (m, d) ndarray of float64
    owner : (n,) ndarray of int64
        The keypoint of each point: ``keypoints[owner]`` puts every point on
        its cell's mean.
    nearest : (m,) ndarray of int64
        The point of each keypoint's cell nearest to it (ties: the lower
        row): ``points[nearest]`` are keypoints that are samples.

    Raises ValueError or TypeError for malformed arguments, MemoryError when
    the grid does not fit; releases the GIL; Ctrl-C stops the call.

    Examples
    --------
    >>> K, owner, nearest = downsample([[0, 0], [0.5, 0.25], [1.5, 0], [0.25, 0.5]], 1)
    >>> K.tolist(), owner.tolist(), nearest.tolist()
    ([[0.25, 0.25], [1.5, 0.0]], [0, 0, 1, 0], [1, 2])
    """
    P = real_array("points", _points_of("points", points), 2, order="K")
    if not 1 <= P.shape[1] <= 3:
        hint = ""
        if 1 <= P.shape[0] <= 3:
            hint = f"; transpose it (points.T) to pass {P.shape[1]} points given one per column"
        raise ValueError(f"points must have one point per row, shape (n, d) with d = 1 to 3, not {P.shape}{hint}.")
    _finite_rows("points", P)
    v = real_scalar("voxel", voxel, allow_nan=False)
    if not (v > 0 and math.isfinite(v)):
        raise ValueError(f"voxel must be a positive, finite number, not {v!r}.")
    return _core.voxel_downsample(np.asfortranarray(P), v)
