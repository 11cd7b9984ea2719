"""Candidate matches by descriptors, and groups of mutually consistent
matches extracted one after another."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Iterator, List, Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray
import scipy.sparse

from . import _core
from ._inputs import (count, descriptor_array, index_array, is_feature, real_array, real_scalar, square,
                      thread_count, transpose_hint, warn)
from .layout import SparseLayout, as_layout, csc_to_layout


@dataclass(frozen=True, repr=False)
class Group:
    """One group of mutually consistent matches.

    Attributes
    ----------
    matches : ndarray of int
        0-based indices of the group's matches, ascending.
    population : ndarray of float64
        Their shares in the final population of the run that found it.
    payoff : float
        ``population @ S[matches][:, matches] @ population``, the mean payoff.
    steps, error : int, float
        Steps and final equilibrium error of that run.
    start : int or None
        The start strategy of that run (sparse path); None on the dense
        path, which starts from the barycenter of the remaining matches.
    """

    matches: NDArray[np.int64]
    population: NDArray[np.float64]
    payoff: float
    steps: int
    error: float
    start: Optional[int]

    def __repr__(self) -> str:
        start = "" if self.start is None else f", start {self.start}"
        return (f"Group({len(self.matches)} matches, payoff {self.payoff:.6g}, {self.steps} steps, "
                f"error {self.error:.3g}{start})")


@dataclass(frozen=True, repr=False)
class GroupExtraction:
    """What :func:`groups` returns; iterating over it gives the groups.

    Attributes
    ----------
    groups : list of Group
        In the order found, the strongest first.
    stop : str
        Why extraction ended: "max_groups", "min_size" (a group was too
        small or had no positive payoff) or "empty" (no match left).
    remaining : ndarray of int
        Matches never assigned to a group nor removed.
    time_solver, time_total : float
        Seconds spent in the solvers, and in the whole extraction.
    """

    groups: List[Group] = field(default_factory=list)
    stop: str = "max_groups"
    remaining: Optional[NDArray[np.int64]] = None
    time_solver: float = 0.0
    time_total: float = 0.0

    def __iter__(self) -> Iterator[Group]:
        return iter(self.groups)

    def __len__(self) -> int:
        return len(self.groups)

    def __getitem__(self, k: int) -> Group:
        return self.groups[k]

    def __repr__(self) -> str:
        sizes = ", ".join(str(len(g.matches)) for g in self.groups[:8]) + (", ..." if len(self.groups) > 8 else "")
        remaining = 0 if self.remaining is None else len(self.remaining)
        plural = "" if len(self.groups) == 1 else "s"
        return (f"GroupExtraction({len(self.groups)} group{plural} of sizes [{sizes}], stop {self.stop!r}, "
                f"{remaining} remaining, {self.time_total:.3g} s)")


# The core's defaults (match/groups.h): one home for them.
_DEFAULTS = _core.group_defaults


def groups(S: Union[ArrayLike, scipy.sparse.spmatrix, SparseLayout, Tuple[ArrayLike, ...]],
           candidates: Optional[ArrayLike] = None, max_groups: Union[int, float] = _DEFAULTS["max_groups"],
           min_size: int = _DEFAULTS["min_size"], starts: int = _DEFAULTS["starts"],
           toll: float = _DEFAULTS["toll"], max_iters: Optional[int] = None,
           verbose: bool = False) -> GroupExtraction:
    """Mutually consistent groups of candidate matches, one after another.

    Runs the dynamics, takes the support of the final population as a
    group, removes the group's matches (and, with ``candidates``, every
    match that shares a scene or a model sample with one of them) and runs
    again on what is left. The counterpart of Octave's ``tavrin_groups``,
    with the same defaults and 0-based indices.

    Parameters
    ----------
    S : (N, N) array_like, scipy sparse matrix or SparseLayout
        The payoff (:func:`tavrin.pairloom`'s output), symmetric with a zero
        diagonal. Dense: each run is :func:`tavrin.dense_dynamics` from the
        barycenter of the remaining matches. Sparse (a SciPy matrix, taken
        with threshold 0, a :class:`tavrin.SparseLayout` or its four
        arrays): each group is the best, by payoff, of ``starts`` runs of
        :func:`tavrin.sparse_dynamics` from the remaining matches with the
        highest total payoff, each start outside the supports found earlier
        in the same round.
    candidates : (N, 2) array_like of int, optional
        The (scene, model) sample pairs of the matches, 0-based; when
        given, removing a group also removes the matches that conflict with
        it. Default None: only the group's own matches are removed.
    max_groups : int or math.inf, optional
        Default 5.
    min_size : int, optional
        Default 3: extraction stops at the first group with fewer matches
        (not reported). A group also needs a positive payoff.
    starts : int, optional
        Runs per group on the sparse path (default 5).
    toll : float, optional
        Tolerance of each run relative to the payoff's scale (default
        1e-7): each run's tolerance is ``toll`` times the largest finite
        ``abs(S)`` entry (1 when S is 0), so that ``c * S`` gives the
        groups of S for any c > 0.
    max_iters : int, optional
        Step cap of each run, 1 to 2**31 - 1, default ``max(10000, 20 * N)``.
    verbose : bool, optional
        Print one line per group.

    Returns
    -------
    GroupExtraction
        Iterable over the :class:`Group` objects; also ``stop``,
        ``remaining`` and timings.

    Raises ValueError when a group's payoff is NaN or infinite (S holds
    such entries among its matches), and for malformed arguments.

    Examples
    --------
    >>> S = np.array([[0, 1, 1, 0], [1, 0, 1, 0], [1, 1, 0, 0], [0, 0, 0, 0.]])
    >>> [g.matches.tolist() for g in groups(S, candidates=[[0, 0], [1, 1], [2, 2], [0, 3]])]
    [[0, 1, 2]]
    """
    sparse_path = scipy.sparse.issparse(S) or isinstance(S, (SparseLayout, tuple, list))
    if sparse_path:
        layout = csc_to_layout(S, 0.0) if scipy.sparse.issparse(S) else as_layout(S, "S")
        n = layout.n
    else:
        S = np.ascontiguousarray(real_array("S", S, 2), dtype=np.float64)
        n = square("S", S)
    if candidates is not None:
        candidates = index_array("candidates", candidates, 2, np.int64)
        if candidates.shape != (n, 2):
            raise ValueError(f"candidates must have shape (N, 2) = ({n}, 2), not {candidates.shape}.")
        if candidates.size and candidates.min() < 0:
            raise ValueError("candidates must hold non-negative sample indices.")
        candidates = np.ascontiguousarray(candidates, dtype=np.int64)
    if max_groups != math.inf:
        max_groups = count("max_groups", max_groups, 1)
    min_size = count("min_size", min_size, 1)
    starts = count("starts", starts, 1)
    toll = real_scalar("toll", toll, allow_nan=False, minimum=0.0)
    # None: the core's cap, max(10000, 20 N).
    max_iters = 0 if max_iters is None else count("max_iters", max_iters, 1)
    # One core for both paths, the one Octave's tavrin_groups runs.
    args = (candidates, float(max_groups), float(min_size), float(starts), toll, float(max_iters), bool(verbose))
    if sparse_path:
        found, stop, remaining, time_solver, elapsed = _core.groups_sparse(layout._layout, *args)
    else:
        if n > 0 and not S.any():
            # The dense solver's warning about its first run, as a run of
            # dense_dynamics on S gives it.
            warn("A is zero: every population is an equilibrium, so the run took no step and the population is "
                 "x normalized.")
        found, stop, remaining, time_solver, elapsed = _core.groups_dense(S, *args)
    return GroupExtraction([Group(*g) for g in found], stop, remaining, time_solver, elapsed)


def candidates(scene_descriptors: ArrayLike, model_descriptors: ArrayLike, k: Union[int, float] = 1,
               mutual: bool = False, ratio: float = 1.0, block_size: int = 4194304, *,
               return_distances: bool = False, threads: Optional[int] = None,
               ) -> Union[NDArray[np.int64], Tuple[NDArray[np.int64], NDArray[np.float64]]]:
    """Candidate matches: the nearest scene descriptors of each model descriptor.

    Pairs each model sample with the k scene samples whose descriptors lie
    nearest to its own (Euclidean distance, computed from the coordinate
    differences, so that it holds far from the origin and at any
    magnitude): the candidate list that :func:`tavrin.pairloom` takes. The
    counterpart of Octave's ``tavrin_candidates``, over the same core with
    the same rules, defaults and doubles; descriptors come one per row here
    (one per column in Octave), indices are 0-based.

    Parameters
    ----------
    scene_descriptors : (nS, D) array_like of float, or an Open3D Feature
    model_descriptors : (nM, D) array_like of float, or an Open3D Feature
        One descriptor per sample, finite values. An object with a (D, n)
        ``.data`` array, one descriptor per column (an Open3D ``Feature``,
        such as ``compute_fpfh_feature`` gives), is taken transposed;
        open3d itself is not needed.
    k : int, optional
        Neighbours per model sample (default 1); above nS, all nS.
    mutual : bool, optional
        Keep (s, m) only when m is also among the k model descriptors
        nearest to s (default False).
    ratio : float, optional
        In (0, 1], default 1 (no test): keep neighbour j of model sample m
        only when its distance is below ``ratio`` times the distance of
        neighbour k + 1. Without a neighbour k + 1 every neighbour is kept.
    block_size : int, optional
        The most neighbour distances held at once (default 4194304): model
        samples are taken in blocks of up to ``block_size // (k + 1)``
        (1 to 64); the list does not depend on it.
    return_distances : bool, optional
        Also return the descriptor distance of each pair (default False).
    threads : int, optional
        The most threads to split the work over (the list is the same for
        every count); default ``TAVRIN_THREADS``, else every core.

    Returns
    -------
    matches : (K, 2) ndarray of int64
        (scene, model) pairs, ordered by model sample, then by distance
        (ties by scene sample): the ``matches`` that :func:`tavrin.pairloom`,
        :func:`tavrin.groups` and :func:`tavrin.match` take.
    dist : (K,) ndarray of float64
        Only with ``return_distances=True``, as ``(matches, dist)``: the
        descriptor distance of each pair.

    Raises ValueError or TypeError for malformed arguments (where arrays
    given one descriptor per column explain a mismatch, the message says
    which to transpose), MemoryError when the list does not fit; Ctrl-C
    stops the call. Two arrays of one shape with fewer rows than columns
    give a :class:`tavrin.TavrinWarning`: legal (descriptors of more
    dimensions than samples), but also what ``(D, n)`` arrays of as many
    scene as model samples look like, which no check can tell apart.

    Examples
    --------
    >>> candidates([[0], [1], [5], [9]], [[8.8], [0.2]], 2).tolist()
    [[3, 0], [2, 0], [0, 1], [1, 1]]
    >>> m, d = candidates([[0], [1], [5], [9]], [[8.8], [0.2]], 1, return_distances=True)
    >>> m.tolist(), d.round(6).tolist()
    ([[3, 0], [0, 1]], [0.2, 0.2])
    """
    S = descriptor_array("scene_descriptors", scene_descriptors)
    M = descriptor_array("model_descriptors", model_descriptors)
    for name, a in (("scene_descriptors", S), ("model_descriptors", M)):
        if not np.isfinite(a).all():
            raise ValueError(f"{name} must not hold NaN or Inf.")
    if S.shape[1] != M.shape[1]:
        hint = transpose_hint(S.shape, M.shape, "scene_descriptors", "model_descriptors", "descriptor")
        raise ValueError(f"scene_descriptors and model_descriptors must have the same number of columns "
                         f"(descriptor dimensions), not {S.shape[1]} and {M.shape[1]}{hint}.")
    if S.shape == M.shape and 0 < S.shape[0] < S.shape[1] and not (is_feature(scene_descriptors) or
                                                                   is_feature(model_descriptors)):
        # Legal (more dimensions than samples), but also what descriptors of
        # as many samples given one per column look like: Octave's
        # tavrin_candidates warns alike.
        warn(f"scene_descriptors and model_descriptors are both {S.shape[0]}x{S.shape[1]}: read as {S.shape[0]} "
             f"samples of {S.shape[1]} dimensions each (one descriptor per row). Descriptors given one per column "
             "(as an Open3D Feature's .data holds them) must be transposed.")
    if k != math.inf:
        k = count("k", k, 1, 2**62)
    ratio = real_scalar("ratio", ratio, allow_nan=False)
    if not 0 < ratio <= 1:
        raise ValueError(f"ratio must be a real number in (0, 1], not {ratio!r}.")
    block_size = count("block_size", block_size, 1, 2**62)
    threads = thread_count(threads)
    nS, nM = len(S), len(M)
    if nS == 0 or nM == 0:
        matches, dist = np.zeros((0, 2), dtype=np.int64), np.zeros(0)
    else:
        matches, dist = _core.find_candidates(S, M, int(min(k, nS)), bool(mutual), ratio, block_size, threads)
    return (matches, dist) if return_distances else matches
