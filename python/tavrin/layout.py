"""The sparse payoff layout of the sparse solver, and CSC matrices."""

from __future__ import annotations

from typing import Iterator, Optional, Sequence, Tuple, Union

import numpy as np
import scipy.sparse
from numpy.typing import ArrayLike, NDArray

from . import _core
from ._inputs import as_array, index_array, real_array, real_scalar, square, thread_count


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

    def __init__(self, rows: ArrayLike, cols: ArrayLike, vals: ArrayLike, lookup: ArrayLike) -> None:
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
    def n(self) -> int:
        """The size of the matrix (n-by-n)."""
        return self._layout.n

    @property
    def nnz(self) -> int:
        """The number of stored entries."""
        return self._layout.nnz

    @property
    def rows(self) -> NDArray[np.int32]:
        """0-based row of each stored entry (read-only int32 array)."""
        return self._layout.rows

    @property
    def cols(self) -> NDArray[np.int32]:
        """0-based column of each stored entry (read-only int32 array)."""
        return self._layout.cols

    @property
    def vals(self) -> NDArray[np.float64]:
        """Value of each stored entry (read-only float64 array)."""
        return self._layout.vals

    @property
    def lookup(self) -> NDArray[np.int32]:
        """Position of each column's first stored entry (read-only int32 array)."""
        return self._layout.lookup

    def __iter__(self) -> Iterator[np.ndarray]:
        return iter((self.rows, self.cols, self.vals, self.lookup))

    def __len__(self) -> int:
        return 4

    def __repr__(self) -> str:
        return f"SparseLayout(n={self.n}, nnz={self.nnz})"

    def to_csc(self) -> scipy.sparse.csc_matrix:
        """The layout as a ``scipy.sparse.csc_matrix`` (see :func:`layout_to_csc`)."""
        return csc_of_arrays(self._layout.to_csc(), self.n)


def csc_of_arrays(arrays, n):
    """The n-by-n csc_matrix of a layout's CSC arrays (indptr, indices, data)."""
    indptr, indices, data = arrays
    if indptr[-1] <= np.iinfo(np.int32).max:
        indptr = indptr.astype(np.int32)
    return scipy.sparse.csc_matrix((data, indices, indptr), shape=(n, n))


def csc_to_layout(S: Union[scipy.sparse.spmatrix, ArrayLike], threshold: float = 0.0, *,
                  threads: Optional[int] = None) -> SparseLayout:
    """The sparse payoff layout of a payoff matrix (dense or sparse).

    The counterpart of Octave's ``sparse_payoff_layout(S, threshold)``,
    giving the same four arrays (0-based int32 indices) for the same matrix.

    Parameters
    ----------
    S : (n, n) scipy sparse matrix or array_like of float
        The payoff matrix. A sparse matrix is converted to CSC; duplicate
        entries are summed (SciPy's rule) and rows sorted within each
        column, on a copy when needed. A CSC or CSR matrix's arrays are
        checked first, so that arrays edited into an inconsistent state
        raise ValueError before SciPy reads them. A C- or Fortran-ordered
        float64 array is read in place.
    threshold : float, optional
        Entry ``S[i, j]`` is stored when ``abs(S[i, j]) > threshold`` or it
        is NaN (default 0.0: every nonzero entry, explicit zeros dropped).
    threads : int, optional
        The most threads to split the conversion of a dense S over (the
        layout is the same for every count); default the TAVRIN_THREADS
        environment variable, as for :func:`tavrin.pairloom`, or the
        machine's thread count.

    Returns
    -------
    SparseLayout
        Entries column by column, rows ascending. Unpacks into
        ``rows, cols, vals, lookup``.

    Raises ValueError for a non-square matrix, a negative or NaN threshold,
    and sizes beyond 2^31 - 1; TypeError for complex or non-numeric values;
    MemoryError, naming the bytes, for a layout that does not fit. Symmetry
    is not checked (the sparse solver expects a symmetric matrix, such as
    :func:`tavrin.pairloom`'s output). Releases the GIL; Ctrl-C stops the
    conversion.
    """
    threshold = real_scalar("threshold", threshold, allow_nan=False, minimum=0.0)
    if scipy.sparse.issparse(S):
        if S.ndim != 2:
            raise ValueError(f"S must be a matrix, not {S.ndim}-D.")
        if S.dtype.kind not in "iuf":
            raise TypeError(f"S must hold real numbers, not dtype {S.dtype}.")
        n = square("S", S)
        _check_structure(S, n)
        A = S.tocsc()
        if A.dtype != np.float64:
            A = A.astype(np.float64)
        if not A.has_canonical_format:
            A = A.copy() if A is S else A
            A.sum_duplicates()
        indptr, indices = _index_arrays(A.indptr, A.indices)
        data = np.require(A.data, dtype=np.float64, requirements=["A", "C"])
        return SparseLayout._wrap(_core.layout_from_csc(indptr, indices, data, n, threshold))
    S = real_array("S", as_array("S", S), 2, order="K")
    square("S", S)
    if not (S.flags.c_contiguous or S.flags.f_contiguous):
        S = np.ascontiguousarray(S)
    return SparseLayout._wrap(_core.layout_from_dense(S, threshold, thread_count(threads)))


def _index_arrays(indptr, indices):
    """indptr and indices as aligned C-contiguous arrays of one index type
    (int32 or int64) that the module takes."""
    if indptr.dtype != indices.dtype or indptr.dtype not in (np.int32, np.int64):
        indptr = indptr.astype(np.int64)
        indices = indices.astype(np.int64)
    return np.require(indptr, requirements=["A", "C"]), np.require(indices, requirements=["A", "C"])


def _check_structure(S, n):
    """Raises ValueError unless the index arrays of the sparse n-by-n S can
    be followed: SciPy's own routines (tocsc, sum_duplicates) trust them,
    and arrays edited in place can point outside the matrix."""
    if S.format in ("csc", "csr"):
        indptr, indices = _index_arrays(np.asarray(S.indptr), np.asarray(S.indices))
        _core.check_csc(indptr, indices, np.asarray(S.data).shape[0], n, "column" if S.format == "csc" else "row")
    elif S.format == "coo":
        row, col = np.asarray(S.row), np.asarray(S.col)
        if not row.shape[0] == col.shape[0] == np.asarray(S.data).shape[0]:
            raise ValueError("row, col and data must have the same length (one stored entry each).")
        for name, index in (("row", row), ("col", col)):
            if index.size and (int(index.min()) < 0 or int(index.max()) >= n):
                raise ValueError(f"{name} must hold indices between 0 and n-1.")


def layout_to_csc(layout: Union[SparseLayout, Sequence[ArrayLike]]) -> scipy.sparse.csc_matrix:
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
