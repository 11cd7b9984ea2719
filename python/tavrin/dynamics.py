"""Infection-immunization dynamics on a dense or a sparse payoff matrix."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray
import scipy.sparse

from . import _core
from ._inputs import count, real_array, real_scalar, square, thread_count, warn
from .layout import SparseLayout, as_layout, csc_to_layout

#: Default tolerance: a run ends once its equilibrium error is below toll**2.
DEFAULT_TOLL: float = 1e-7
#: Default cap on the number of steps.
DEFAULT_MAX_ITERS: int = 10000


@dataclass(frozen=True, repr=False)
class DynamicsResult:
    """What a run of the dynamics returns.

    Attributes
    ----------
    population : ndarray of float64, shape (n,)
        The final population: entries >= 0 summing to 1. Its support (the
        entries > 0) is the selected group.
    steps : int
        The number of steps taken.
    error : float
        The equilibrium error of the last selection pass (the largest
        double when no pass ran, i.e. ``max_iters == 0``).
    energy : float or None
        The mean payoff of the last selection pass (sparse solver; 0.0 when
        no pass ran). None for the dense solver, which does not report it:
        ``population @ A @ population`` is the final population's mean
        payoff.
    """

    population: NDArray[np.float64]
    steps: int
    error: float
    energy: Optional[float] = None

    @property
    def support(self) -> NDArray[np.intp]:
        """Indices of the selected strategies (population > 0), ascending."""
        return np.flatnonzero(self.population > 0)

    def __repr__(self) -> str:
        energy = "" if self.energy is None else f", energy {self.energy:.6g}"
        return (f"DynamicsResult({len(self.support)} of {len(self.population)} strategies selected, "
                f"{self.steps} steps, error {self.error:.3g}{energy})")


def dense_dynamics(A: ArrayLike, x: Optional[ArrayLike] = None, toll: float = DEFAULT_TOLL,
                   max_iters: int = DEFAULT_MAX_ITERS) -> DynamicsResult:
    """Infection-immunization dynamics on a dense payoff matrix.

    Runs from population ``x`` (normalized first: negative and NaN entries
    cleared, the rest divided by their sum) until the equilibrium error
    falls below ``toll**2`` or ``max_iters`` steps are taken.

    Parameters
    ----------
    A : (n, n) array_like of float
        The payoff matrix. Strategy i's payoffs are row i: the payoff
        vector is ``A @ x``. A C-contiguous float64 array is used in place;
        anything else is converted once.
    x : (n,) array_like of float, optional
        The starting population; default the barycenter ``np.full(n, 1/n)``.
        Not modified.
    toll : float, optional
        Tolerance (default 1e-7); 0 runs to ``max_iters``. Must not be NaN
        or negative.
    max_iters : int, optional
        Cap on the number of steps (default 10000), 0 .. 2^31-1.

    Returns
    -------
    DynamicsResult
        ``population``, ``steps``, ``error``; ``energy`` is None.

    Notes
    -----
    Which way a non-symmetric ``A`` is read: row i here. Octave's ``tavrin``
    plug-in reads "row i" as the n consecutive doubles at i*n of the host
    array's column-major data, which is column i of the host matrix. So
    ``dense_dynamics(A, x)`` equals Octave's ``tavrin(A.', x, ...)``; for a
    symmetric ``A`` (such as :func:`tavrin.pairloom`'s output) the two agree
    on ``A`` itself, bit for bit. Both of this package's solvers read a
    matrix the same way (payoffs ``A @ x``).

    The run releases the GIL (threads solve in parallel) and stops with
    KeyboardInterrupt on Ctrl-C. Runs whose result is almost never meant
    (no positive share in ``x``, a zero ``A``, a NaN error from NaN or
    infinite payoffs) give a :class:`tavrin.TavrinWarning`, as the Octave
    plug-in warns.

    Examples
    --------
    >>> r = dense_dynamics([[0, 1], [1, 0]], [0.75, 0.25], toll=1e-6, max_iters=10)
    >>> r.population, r.steps, r.error
    (array([0.5, 0.5]), 1, 0.0)
    """
    A = real_array("A", A, 2)
    n = square("A", A)
    if x is None:
        x = np.full(n, 1.0 / n) if n > 0 else np.zeros(0)
    else:
        x = real_array("x", x, 1)
        if x.shape[0] != n:
            raise ValueError(f"x must have one entry per row of A ({n}), not {x.shape[0]}.")
        if _core.no_positive_share(x):
            warn("x has no positive share: the population cannot be normalized, and the population is NaN.")
    toll = real_scalar("toll", toll, allow_nan=False, minimum=0.0)
    max_iters = count("max_iters", max_iters)
    population, steps, error, outcome = _core.run_dense(A, x, toll, max_iters)
    if outcome == "non_finite":
        warn("The run ended with a NaN error: A holds NaN or Inf values (or values whose sums overflow), "
             "so the result is not meaningful.")
    elif outcome == "zero_payoff":
        warn("A is zero: every population is an equilibrium, so the run took no step and the population is "
             "x normalized.")
    return DynamicsResult(population, steps, error, None)


def sparse_dynamics(A: Union[scipy.sparse.spmatrix, SparseLayout, Tuple[ArrayLike, ArrayLike, ArrayLike, ArrayLike]],
                    start: int, toll: float = DEFAULT_TOLL, max_iters: int = DEFAULT_MAX_ITERS, *,
                    threads: Optional[int] = None) -> DynamicsResult:
    """Infection-immunization dynamics on a sparse payoff matrix.

    Runs from the vertex ``start`` (the population with all its weight on
    one strategy) until the equilibrium error falls below ``toll**2`` or
    ``max_iters`` steps are taken. Each step reads one column of the
    matrix; no full matrix-vector product is ever formed.

    Parameters
    ----------
    A : scipy sparse matrix, SparseLayout or (rows, cols, vals, lookup)
        The n-by-n payoff matrix, meant to be symmetric with a zero
        diagonal (a stored diagonal enters the payoffs but the step takes
        it as 0). A sparse matrix is converted by :func:`csc_to_layout`
        (threshold 0) on every call; convert once and pass the
        :class:`SparseLayout` to run many starts on one matrix.
    start : int
        0-based index of the starting strategy, 0 .. n-1.
    toll : float, optional
        Tolerance (default 1e-7); 0 runs to ``max_iters``. Must not be NaN
        or negative.
    max_iters : int, optional
        Cap on the number of steps (default 10000), 0 .. 2^31-1.
    threads : int, optional
        The most threads to split each step's passes over on a large
        matrix (the result is the same bit for bit for any count); by
        default the ``TAVRIN_THREADS`` environment variable, as for the
        plug-ins, or the machine's thread count.

    Returns
    -------
    DynamicsResult
        ``population``, ``steps``, ``error`` and ``energy``.

    Notes
    -----
    Results equal those of Octave's ``tavrin_sparse`` bit for bit on the
    same layout (Octave's ``init_idx`` is ``start + 1``). The payoffs are
    ``A @ x``, as in :func:`dense_dynamics`. The run releases the GIL and
    stops with KeyboardInterrupt on Ctrl-C. A run without any nonzero
    payoff, or ending with a NaN error, gives a :class:`tavrin.TavrinWarning`.

    Examples
    --------
    >>> S = scipy.sparse.csc_matrix([[0, 1, 2], [1, 0, 3], [2, 3, 0.]])
    >>> r = sparse_dynamics(S, 1)
    >>> r.population, r.steps, r.energy
    (array([0. , 0.5, 0.5]), 1, 1.5)
    """
    if scipy.sparse.issparse(A):
        layout = csc_to_layout(A)
    elif isinstance(A, (SparseLayout, tuple, list)):
        layout = as_layout(A, "A")
    else:
        raise TypeError(
            "A must be a scipy sparse matrix, a SparseLayout or a (rows, cols, vals, lookup) tuple, "
            f"not {type(A).__name__}; for a dense matrix use dense_dynamics or csc_to_layout."
        )
    start = count("start", start, 0, max(layout.n - 1, 0))
    if layout.n == 0:
        raise ValueError("A is empty: there is no strategy to start from.")
    toll = real_scalar("toll", toll, allow_nan=False, minimum=0.0)
    max_iters = count("max_iters", max_iters)
    population, steps, error, energy, outcome = _core.run_sparse(layout._layout, start, toll, max_iters,
                                                                 thread_count(threads))
    if outcome == "non_finite":
        warn("The run ended with a NaN error: A holds NaN or Inf values (or values whose sums overflow), "
             "so the result is not meaningful.")
    elif outcome == "zero_payoff":
        warn("A holds no nonzero payoff: every population is an equilibrium, so the run took no step and the "
             "population is the start strategy.")
    return DynamicsResult(population, steps, error, energy)

