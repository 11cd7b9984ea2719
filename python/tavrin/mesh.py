"""Geodesic distances, farthest-point samples and kernel signatures of
triangle meshes, over the same cores as Octave's ``tavrin_geodesics``,
``tavrin_samples`` and ``tavrin_signatures`` (same doubles; indices 0-based
here)."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._inputs import real_array, real_scalar, thread_count, vertex_array


def _mesh(V: ArrayLike, F: ArrayLike) -> Tuple[np.ndarray, np.ndarray]:
    """V (nV, 3) and F (nF, 3) as Fortran-ordered float64 arrays; anything
    that carries them as ``.vertices`` and ``.triangles`` (an Open3D
    TriangleMesh) is taken as those."""
    if not isinstance(V, np.ndarray) and hasattr(V, "vertices") and hasattr(V, "triangles") and F is None:
        V, F = np.asarray(V.vertices), np.asarray(V.triangles)
    Vs = vertex_array("V", V, "nV", True)
    Fs = real_array("F", F, 2, order="K")
    if Fs.shape[1] != 3:
        hint = f"; transpose it (F.T) to pass {Fs.shape[1]} triangles given one per column" if Fs.shape[0] == 3 else ""
        raise ValueError(f"F must have one triangle per row, shape (nF, 3), not {Fs.shape}{hint}.")
    return Vs, np.asfortranarray(Fs)


def geodesics(V: ArrayLike, F: ArrayLike, sources: ArrayLike, *, threads: Optional[int] = None) -> np.ndarray:
    """Geodesic distances on a triangle mesh from source vertices to every vertex.

    The counterpart of Octave's ``tavrin_geodesics``: fast marching with
    unfolding, then one relaxation pass; exact (to rounding) on flat and
    developable meshes, within 1 % mean relative error of exact geodesics
    on scanned meshes (doc/geodesics.md). The sources are split over the
    threads, each solved the same way: the same doubles for every thread
    count. Ctrl-C stops between sources.

    Parameters
    ----------
    V : (nV, 3) array_like of float
        One vertex per row, finite.
    F : (nF, 3) array_like of int
        One triangle per row of 0-based vertex indices. The mesh must be
        one connected, manifold piece: no repeated or flat triangle, no
        edge on more than two triangles, every vertex on a triangle.
    sources : int or (n,) array_like of int
        Source vertices, 0 to nV - 1.
    threads : int, optional
        The threads to split the sources over (default: TAVRIN_THREADS,
        else every core).

    Returns
    -------
    D : (nV, n) ndarray of float64
        ``D[i, j]`` is the distance from vertex ``sources[j]`` to vertex i.

    Examples
    --------
    >>> D = geodesics([[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]], [[0, 1, 2], [1, 3, 2]], [0])
    >>> D[:, 0].round(12).tolist()
    [0.0, 1.0, 1.0, 1.414213562373]
    """
    Vs, Fs = _mesh(V, F)
    S = real_array("sources", np.atleast_1d(np.asarray(sources)) if np.isscalar(sources) else sources, 1)
    return _core.mesh_geodesics(Vs, Fs, np.ascontiguousarray(S, dtype=np.float64), thread_count(threads))


def samples(V: ArrayLike, F: ArrayLike, k: int, *, threads: Optional[int] = None) -> Tuple[np.ndarray, np.ndarray]:
    """Farthest-point samples of a mesh and their geodesic distance matrix.

    The counterpart of Octave's ``tavrin_samples``: the first sample is the
    vertex farthest from vertex 0, each next one the vertex farthest from
    all samples so far (ties: the lowest index), each new sample's
    distances marched only where it is the nearest; then, the samples
    ranked by their distance from the first, each sample's field marched
    only as far as the samples ranked after it, split over the threads
    (the same doubles for every thread count), gives D: ``D[a, b]`` from
    the field of the one of a, b ranked first, the doubles its whole field
    (:func:`geodesics`) gives. Ctrl-C stops between samples.

    Parameters
    ----------
    V, F : the mesh, as :func:`geodesics` takes it.
    k : int
        Number of samples, 1 to nV.
    threads : int, optional
        The threads to split the samples' fields over (default:
        TAVRIN_THREADS, else every core).

    Returns
    -------
    samples : (k,) ndarray of int64
        The sample vertices, in the order chosen.
    D : (k, k) ndarray of float64
        Their geodesic distances (symmetric, zero diagonal), ready as the
        DS or DM of :func:`match`.
    """
    Vs, Fs = _mesh(V, F)
    kk = real_scalar("k", k)
    return _core.mesh_samples(Vs, Fs, kk, thread_count(threads))


@dataclass(frozen=True, repr=False)
class Signatures:
    """What :func:`signatures` returns.

    Attributes
    ----------
    descriptors : ndarray of float64, shape (nV, m)
        One descriptor per vertex (row), as :func:`candidates` takes them.
    values : ndarray of float64, shape (n,)
        The eigenvalues of L phi = lambda M phi, ascending (0 first).
    vectors : ndarray of float64, shape (nV, n)
        The eigenvectors, M-orthonormal, each signed so that its entry of
        largest magnitude is positive.
    mass : ndarray of float64, shape (nV,)
        The lumped mass (a third of the area of each vertex's triangles).
    """

    descriptors: np.ndarray
    values: np.ndarray
    vectors: np.ndarray
    mass: np.ndarray

    def __repr__(self) -> str:
        return f"Signatures({self.descriptors.shape[0]} vertices, {self.descriptors.shape[1]} scales, {len(self.values)} eigenpairs)"


def signatures(V: ArrayLike, F: ArrayLike, kind: str = "wks", eigenpairs: Optional[int] = None,
               scales: int = 100) -> Signatures:
    """Heat or wave kernel signatures of a mesh's vertices.

    The counterpart of Octave's ``tavrin_signatures``: from the lowest
    eigenpairs of the cotangent Laplacian (Spectra's shift-invert Lanczos),
    taken on the mesh scaled to unit area so that a uniform scaling leaves
    them unchanged, as does bending without stretching. "hks" is the heat
    kernel signature (Sun et al. 2009) at times log-spaced from
    4 ln 10 / lambda_max to 4 ln 10 / lambda_1, over the heat trace; "wks"
    the wave kernel signature (Aubry et al. 2011) at log-energies from
    log lambda_1 to log lambda_max, sigma = 7 (their span) / scales.

    Parameters
    ----------
    V, F : the mesh, as :func:`geodesics` takes it.
    kind : {"wks", "hks"}
    eigenpairs : int, optional
        Number of eigenpairs, 2 to nV - 1 (default 50, at most nV - 1).
    scales : int
        Values per vertex (default 100).

    Returns
    -------
    Signatures
    """
    Vs, Fs = _mesh(V, F)
    if not isinstance(kind, str):
        raise TypeError(f"kind must be a string, not {type(kind).__name__}.")
    n = math.nan if eigenpairs is None else real_scalar("eigenpairs", eigenpairs, allow_nan=False)
    m = real_scalar("scales", scales, allow_nan=False)
    descriptors, values, vectors, mass = _core.mesh_signatures(Vs, Fs, kind, n, m)
    return Signatures(descriptors, values, vectors, mass)
