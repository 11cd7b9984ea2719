"""The sparse payoff layout of the sparse solver, and CSC matrices."""

import numpy as np
import scipy.sparse

from . import _core
from ._inputs import as_array, index_array, real_array, real_scalar, square


class SparseLayout:
    """A payoff matrix in the sparse solver's layout: checked, immutable.

    The layout of an n-by-n matrix with nnz stored entries is four arrays:

    - ``rows`` (nnz, int32): the 0-based row of each stored entry;
    - ``cols`` (nnz, int32): the 0-based column of each stored entry;
    - ``vals`` (nnz, float64): the value of each stored entry;
    - ``lookup`` (n, int32): for each column, the position of its first
      stored entry. Every column's entries form one run of consecutive
      positions starting there; an empty column holds the position where
      its run would begin.

    Every other entry is 0. Layouts made by :func:`csc_to_layout` list the
    entries column by column, rows ascending, and an empty column's lookup
    is the start of the next non-empty column's run, or nnz.

    ``SparseLayout(rows, cols, vals, lookup)`` copies and checks four such
    arrays (as Octave's ``tavrin_sparse`` checks its arguments): indices in
    ``0 .. n-1`` with ``n = len(lookup)``, non-negative lookup values, and
    every stored entry inside its column's run. A (row, column) pair stored
    twice within one run is accepted. Raises ValueError otherwise.

    The arrays are read-only views of the layout's own copy, which nothing
    can change after the check: the solver follows it without checking it
    again, so one layout serves many :func:`tavrin.sparse_dynamics` runs.
    Unpacking gives the four arrays:
    ``rows, cols, vals, lookup = layout``.
    """

    __slots__ = ("_layout",)

    def __init__(self, rows, cols, vals, lookup):
        rows = index_array("rows", rows, 1, np.int32)
        cols = index_array("cols", cols, 1, np.int32)
        vals = real_array("vals", vals, 1)
        lookup = index_array("lookup", lookup, 1, np.int32)
        self._layout = _core.layout_from_arrays(rows, cols, vals, lookup)

    @classmethod
    def _wrap(cls, layout):
        self = cls.__new__(cls)
        self._layout = layout
        return self

    @property
    def n(self):
        """The size of the matrix (n-by-n)."""
        return self._layout.n

    @property
    def nnz(self):
        """The number of stored entries."""
        return self._layout.nnz

    @property
    def rows(self):
        """0-based row of each stored entry (read-only int32 array)."""
        return self._layout.rows

    @property
    def cols(self):
        """0-based column of each stored entry (read-only int32 array)."""
        return self._layout.cols

    @property
    def vals(self):
        """Value of each stored entry (read-only float64 array)."""
        return self._layout.vals

    @property
    def lookup(self):
        """Position of each column's first stored entry (read-only int32 array)."""
        return self._layout.lookup

    def __iter__(self):
        return iter((self.rows, self.cols, self.vals, self.lookup))

    def __len__(self):
        return 4

    def __repr__(self):
        return f"SparseLayout(n={self.n}, nnz={self.nnz})"

    def to_csc(self):
        """The layout as a ``scipy.sparse.csc_matrix`` (see :func:`layout_to_csc`)."""
        indptr, indices, data = self._layout.to_csc()
        if indptr[-1] <= np.iinfo(np.int32).max:
            indptr = indptr.astype(np.int32)
        return scipy.sparse.csc_matrix((data, indices, indptr), shape=(self.n, self.n))


def csc_to_layout(S, threshold=0.0):
    """The sparse payoff layout of a payoff matrix (dense or sparse).

    The counterpart of Octave's ``sparse_payoff_layout(S, threshold)``,
    giving the same four arrays (0-based int32 indices) for the same matrix.

    Parameters
    ----------
    S : (n, n) scipy sparse matrix or array_like of float
        The payoff matrix. A sparse matrix is converted to CSC; duplicate
        entries are summed (SciPy's rule) and rows sorted within each
        column, on a copy when needed.
    threshold : float, optional
        Entry ``S[i, j]`` is stored when ``abs(S[i, j]) > threshold`` or it
        is NaN (default 0.0: every nonzero entry, explicit zeros dropped).

    Returns
    -------
    SparseLayout
        Entries column by column, rows ascending. Unpacks into
        ``rows, cols, vals, lookup``.

    Raises ValueError for a non-square matrix, a negative or NaN threshold,
    and sizes beyond 2^31 - 1; TypeError for complex or non-numeric values.
    Symmetry is not checked (the sparse solver expects a symmetric matrix,
    such as :func:`tavrin.pairloom`'s output).
    """
    threshold = real_scalar("threshold", threshold, allow_nan=False, minimum=0.0)
    if scipy.sparse.issparse(S):
        if S.ndim != 2:
            raise ValueError(f"S must be a matrix, not {S.ndim}-D.")
        if S.dtype.kind not in "iuf":
            raise TypeError(f"S must hold real numbers, not dtype {S.dtype}.")
        A = S.tocsc()
        if A.dtype != np.float64:
            A = A.astype(np.float64)
        if not A.has_canonical_format:
            A = A.copy() if A is S else A
            A.sum_duplicates()
        n = square("S", A)
        indptr, indices = A.indptr, A.indices
        if indptr.dtype != indices.dtype or indptr.dtype not in (np.int32, np.int64):
            indptr = indptr.astype(np.int64)
            indices = indices.astype(np.int64)
        data = np.require(A.data, dtype=np.float64, requirements=["A", "C"])
        indptr = np.require(indptr, requirements=["A", "C"])
        indices = np.require(indices, requirements=["A", "C"])
        return SparseLayout._wrap(_core.layout_from_csc(indptr, indices, data, n, threshold))
    S = real_array("S", as_array("S", S), 2)
    square("S", S)
    return SparseLayout._wrap(_core.layout_from_dense(S, threshold))


def layout_to_csc(layout):
    """A sparse payoff layout as a ``scipy.sparse.csc_matrix``.

    Parameters
    ----------
    layout : SparseLayout or (rows, cols, vals, lookup)
        A layout, or its four arrays (checked as by :class:`SparseLayout`).

    Returns
    -------
    scipy.sparse.csc_matrix
        n-by-n, each column's entries in the order of its run (rows
        ascending for layouts made by :func:`csc_to_layout`). A (row,
        column) pair stored twice stays twice (SciPy sums such entries in
        arithmetic). ``layout_to_csc(csc_to_layout(A))`` equals A without
        its explicit zeros.
    """
    return as_layout(layout).to_csc()


def as_layout(layout, name="layout"):
    """A SparseLayout from a SparseLayout or a 4-sequence of arrays."""
    if isinstance(layout, SparseLayout):
        return layout
    if isinstance(layout, (tuple, list)) and len(layout) == 4:
        return SparseLayout(*layout)
    what = f"a {len(layout)}-{type(layout).__name__}" if isinstance(layout, (tuple, list)) else type(layout).__name__
    raise TypeError(f"{name} must be a SparseLayout or a (rows, cols, vals, lookup) tuple, not {what}.")
