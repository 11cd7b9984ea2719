"""The payoff matrix of candidate matches, dense or straight into the
sparse solver's layout."""

from __future__ import annotations

import math
from typing import Optional, Union

import numpy as np
import scipy.sparse
from numpy.typing import ArrayLike, NDArray

from . import _core
from ._inputs import (MAX_COUNT, as_array, index_array, points_array, real_array, real_scalar, square, thread_count,
                      transpose_hint, warn)
from .layout import SparseLayout, csc_of_arrays


def pairloom(matches: ArrayLike, DS: ArrayLike, DM: ArrayLike, sigma: float, min_dist: float = 0.0, *,
             threads: Optional[int] = None) -> NDArray[np.float64]:
    """Payoff matrix of candidate matches between a scene and a model.

    Two candidate matches p and q earn ``exp(-sigma * (dS - dM)**2)``, where
    dS is the distance between their scene samples and dM the distance
    between their model samples. They earn +0.0 when they conflict (the same
    match, or a shared scene sample or a shared model sample) or when dS or
    dM is below ``min_dist``.

    Parameters
    ----------
    matches : (N, 2) array_like of int
        One candidate match per row: its 0-based scene sample index, then
        its 0-based model sample index. Any integer dtype, or floats whose
        values are whole numbers (``[[0., 1.]]``); non-whole, NaN or
        infinite values raise ValueError, booleans (a mask, not indices)
        TypeError, as do indices outside ``0 .. nS-1`` (scene) and
        ``0 .. nM-1`` (model) ValueError.
    DS : (nS, nS) array_like of float
        Distances between the scene samples.
    DM : (nM, nM) array_like of float
        Distances between the model samples.
    sigma : float
        Coefficient of the squared distance difference in the exponent
        (used as it is: neither squared nor halved).
    min_dist : float, optional
        Pairs with a scene or model distance below it earn +0.0 (default
        0.0: no pair is filtered by distance). NaN filters nothing.
    threads : int, optional
        The most threads to split the work over (the result is the same bit
        for bit for every count); default the TAVRIN_THREADS environment
        variable, as for the plug-ins, or the machine's thread count.

    Returns
    -------
    S : (N, N) ndarray of float64
        Symmetric bit for bit, with a +0.0 diagonal; ``S[p, q]`` is the
        payoff of matches p and q.

    Notes
    -----
    For matches p < q (positions in ``matches``) the distances read are
    ``DS[s_q, s_p]`` and ``DM[m_q, m_p]``: the row from the later match, the
    column from the earlier one. This is the element that Octave's
    ``pairloom`` reads for the same matrix, so a non-symmetric ``DS`` or
    ``DM`` gives the same ``S`` in both hosts. A Fortran-ordered or a
    symmetric C-ordered float64 matrix is read in place (a C-ordered one is
    first compared with its transpose, bit for bit); any other matrix is
    copied once into column-major order.

    Duplicate matches (the same scene and model sample twice) give a
    :class:`tavrin.TavrinWarning`: both get the same payoffs, so a group can
    select both. NaN distances propagate into the entries that use them. Results equal
    those of Octave's ``pairloom`` bit for bit (which also prints a report;
    this function prints nothing). The computation releases the GIL, and
    Ctrl-C stops it. MemoryError names the block that does not fit (``S``,
    or the column-major copy of ``DS`` or ``DM``) and its bytes.

    Examples
    --------
    >>> DS = np.array([[0, 1, 2], [1, 0, 4], [2, 4, 0]])
    >>> DM = np.array([[0, 1.5, 2], [1.5, 0, 3], [2, 3, 0]])
    >>> S = pairloom([[0, 0], [1, 1], [2, 2]], DS, DM, sigma=0.5)
    >>> S[0, 1], S[0, 2]
    (0.8824969025845955, 1.0)
    """
    matches, DS, DM, sigma, min_dist = _payoff_arguments(matches, DS, DM, sigma, min_dist)
    S, duplicates = _core.build_payoff(matches, DS, DM, sigma, min_dist, thread_count(threads))
    _warn_about_duplicates(matches, duplicates)
    return S


def pairloom_sparse(matches: ArrayLike, DS: ArrayLike, DM: ArrayLike, sigma: float, min_dist: float = 0.0,
                    threshold: float = 0.0, max_dist: float = math.inf, *, layout: bool = False,
                    threads: Optional[int] = None) -> Union[scipy.sparse.csc_matrix, SparseLayout]:
    """The payoff of :func:`pairloom` built straight into a sparse matrix.

    Never forms the N-by-N matrix: the payoff's entries are counted, then
    written, column by column, keeping those with ``abs(S[i, j]) >
    threshold`` or NaN, as :func:`tavrin.csc_to_layout` keeps them. With
    ``max_dist = inf`` the result is bit for bit
    ``csc_to_layout(pairloom(matches, DS, DM, sigma, min_dist), threshold)``.

    Parameters
    ----------
    matches, DS, DM, sigma, min_dist
        As for :func:`pairloom` (the same reading of non-symmetric
        distances, the same checks).
    threshold : float, optional
        Payoffs with ``abs(v) <= threshold`` are not stored (default 0.0:
        every nonzero payoff). Non-negative, not NaN.
    max_dist : float, optional
        Pairs whose scene or model distance exceeds it earn +0.0 too
        (default inf: no such filter; NaN filters nothing): a locality
        bound that keeps the matrix small.
    layout : bool, optional
        Return the :class:`tavrin.SparseLayout` itself, ready for
        :func:`tavrin.sparse_dynamics`, instead of a CSC matrix.
    threads : int, optional
        As for :func:`pairloom`.

    Returns
    -------
    scipy.sparse.csc_matrix or SparseLayout
        N-by-N, rows ascending within each column, no diagonal entries.

    Raises ValueError when more than 2^31 - 1 entries would be stored, and
    for the arguments :func:`pairloom` refuses; MemoryError, naming the
    bytes, when the layout does not fit. Releases the GIL; Ctrl-C stops the
    build.

    Examples
    --------
    >>> DS = np.array([[0, 1, 2], [1, 0, 4], [2, 4, 0]])
    >>> DM = np.array([[0, 1.5, 2], [1.5, 0, 3], [2, 3, 0]])
    >>> A = pairloom_sparse([[0, 0], [1, 1], [2, 2]], DS, DM, 0.5, threshold=0.7)
    >>> A.toarray()[0].tolist(), A.nnz
    ([0.0, 0.8824969025845955, 1.0], 4)
    """
    matches, DS, DM, sigma, min_dist = _payoff_arguments(matches, DS, DM, sigma, min_dist)
    threshold = real_scalar("threshold", threshold, allow_nan=False, minimum=0.0)
    max_dist = real_scalar("max_dist", max_dist)
    built, duplicates = _core.build_sparse_payoff(matches, DS, DM, sigma, min_dist, threshold, max_dist,
                                                  thread_count(threads), not layout)
    _warn_about_duplicates(matches, duplicates)
    return SparseLayout._wrap(built) if layout else csc_of_arrays(built, matches.shape[0])


def distances(P: ArrayLike, Q: Optional[ArrayLike] = None, *, threads: Optional[int] = None) -> NDArray[np.float64]:
    """Distances between points, by the toolbox's one distance rule.

    Each distance is computed from the coordinate differences,
    ``sqrt(sum((a - b)**2))`` with the sum in coordinate order, and rescaled
    by the largest difference where that sum overflows or underflows, so it
    holds far from the origin and at any magnitude. The same core as
    Octave's ``tavrin_distances``, with the same doubles bit for bit.

    Parameters
    ----------
    P : (nS, d) array_like of float, or an Open3D PointCloud
        One point per row. An object with a ``.points`` attribute (an
        Open3D ``PointCloud``) is taken as ``np.asarray(P.points)``;
        open3d itself is not needed.
    Q : (nM, d) array_like of float or a PointCloud, optional
        One point per row, as many columns as P; default None: P itself.
    threads : int, optional
        As for :func:`pairloom` (the same result for every count).

    Returns
    -------
    D : (nS, nS) or (nS, nM) ndarray of float64
        ``D[i, j]`` the distance between ``P[i]`` and ``Q[j]`` (or
        ``P[j]``); ``distances(P)`` is symmetric bit for bit with a zero
        diagonal. NaN coordinates give NaN distances. Fortran-ordered, so
        that :func:`pairloom` reads it in place.

    ``pairloom(matches, distances(P), distances(Q), ...)`` is the payoff
    that the C++ builders from coordinates compute from P and Q.
    Raises ValueError for arrays that are not 2-D or whose column counts
    differ (naming the transpose that mends the call, where one does),
    TypeError for non-real ones, MemoryError naming the bytes of D.

    Examples
    --------
    >>> distances([[0, 0], [3, 4], [6, 8]]).tolist()
    [[0.0, 5.0, 10.0], [5.0, 0.0, 5.0], [10.0, 5.0, 0.0]]
    """
    P = np.asfortranarray(points_array("P", P))
    if Q is not None:
        Q = np.asfortranarray(points_array("Q", Q))
        if Q.shape[1] != P.shape[1]:
            hint = transpose_hint(P.shape, Q.shape, "P", "Q", "point")
            raise ValueError(f"Q must have as many columns (coordinates) as P: {Q.shape[1]}, not {P.shape[1]}{hint}.")
    return _core.build_distances(P, Q, thread_count(threads))


def _payoff_arguments(matches, DS, DM, sigma, min_dist):
    matches = as_array("matches", matches)
    if matches.ndim == 2 and matches.shape[0] > MAX_COUNT:
        raise ValueError("matches must have fewer than 2^31 rows.")
    if matches.ndim == 1 and matches.size == 0:
        matches = matches.reshape(0, 2)  # [] is an empty match list
    matches = index_array("matches", matches, 2, np.int64)
    if matches.shape[1] != 2:
        raise ValueError(
            f"matches must have shape (N, 2), one (scene, model) pair per row, not {matches.shape}."
        )
    DS = real_array("DS", DS, 2, order="K")
    DM = real_array("DM", DM, 2, order="K")
    square("DS", DS)
    square("DM", DM)
    return matches, DS, DM, real_scalar("sigma", sigma), real_scalar("min_dist", min_dist)


def _warn_about_duplicates(matches, duplicates):
    count, first, repeat = duplicates
    if count > 0:
        s, m = matches[repeat]
        warn(f"matches holds {count} duplicate match{'' if count == 1 else 'es'}: match {repeat} "
             f"names the same scene sample {s} and model sample {m} as match {first}. Duplicates get the same "
             "payoffs, so a group can select both.")
