"""Conversions between SciPy matrices and the sparse solver's layout."""

import gc

import numpy as np
import pytest
import scipy.sparse

import tavrin
from cases import TRIANGLE


def random_symmetric(n, per_column, seed):
    rng = np.random.default_rng(seed)
    i = rng.integers(0, n, n * per_column)
    j = rng.integers(0, n, n * per_column)
    A = scipy.sparse.coo_matrix((rng.uniform(-1, 1, i.size), (i, j)), shape=(n, n)).tocsc()
    return (A + A.T).tocsc()


def layout_arrays(layout):
    return [np.array(a) for a in layout]


def test_layout_of_the_converter_example():
    # sparse_payoff_layout's help example, 0-based as in Octave's output.
    rows, cols, vals, lookup = tavrin.csc_to_layout(TRIANGLE)
    assert rows.tolist() == [1, 2, 0, 2, 0, 1] and rows.dtype == np.int32
    assert cols.tolist() == [0, 0, 1, 1, 2, 2] and cols.dtype == np.int32
    assert vals.tolist() == [1, 2, 1, 3, 2, 3] and vals.dtype == np.float64
    assert lookup.tolist() == [0, 2, 4] and lookup.dtype == np.int32


def test_round_trip():
    A = random_symmetric(300, 5, 1)
    layout = tavrin.csc_to_layout(A)
    B = tavrin.layout_to_csc(layout)
    assert isinstance(B, scipy.sparse.csc_matrix) and B.shape == A.shape
    assert np.array_equal(B.indptr, A.indptr) and np.array_equal(B.indices, A.indices)
    assert np.array_equal(B.data.view(np.uint64), A.data.view(np.uint64))
    assert layout.n == 300 and layout.nnz == A.nnz


@pytest.mark.parametrize("convert", [
    lambda A: A.tocsr(), lambda A: A.tocoo(), lambda A: A.toarray(), lambda A: A.toarray().tolist(),
    lambda A: scipy.sparse.csc_matrix((A.data, A.indices.astype(np.int64), A.indptr.astype(np.int64)), A.shape),
], ids=["csr", "coo", "dense", "lists", "int64 indices"])
def test_every_form_gives_the_same_layout(convert):
    A = random_symmetric(120, 4, 2)
    expected = layout_arrays(tavrin.csc_to_layout(A))
    for got, want in zip(layout_arrays(tavrin.csc_to_layout(convert(A))), expected):
        assert np.array_equal(got, want)


def test_other_value_types_are_converted():
    A = random_symmetric(50, 4, 4).astype(np.float32)
    expected = layout_arrays(tavrin.csc_to_layout(A.astype(np.float64)))
    for got, want in zip(layout_arrays(tavrin.csc_to_layout(A)), expected):
        assert np.array_equal(got, want)
    B = scipy.sparse.csc_matrix(np.array([[0, 3], [3, 0]], dtype=np.int8))
    assert tavrin.csc_to_layout(B).vals.tolist() == [3.0, 3.0]


def test_zeros_small_entries_and_nan():
    # Explicit zeros are dropped, |v| <= threshold is dropped, NaN is kept.
    A = scipy.sparse.csc_matrix((np.array([0.0, 0.5, -0.25, np.nan, 2.0]),
                                 np.array([1, 2, 0, 2, 0]), np.array([0, 2, 3, 5])), shape=(3, 3))
    rows, cols, vals, lookup = tavrin.csc_to_layout(A, 0.25)
    assert rows.tolist() == [2, 0, 2] and cols.tolist() == [0, 2, 2]
    assert vals[0] == 0.5 and vals[1] == 2.0 and np.isnan(vals[2])
    # Column 1 lost its only entry: it points at the next run.
    assert lookup.tolist() == [0, 1, 1]
    dense = tavrin.csc_to_layout(A.toarray(), 0.25)
    for got, want in zip(layout_arrays(dense), [rows, cols, vals, lookup]):
        assert np.array_equal(got, want, equal_nan=True)


def test_non_canonical_input_is_sorted_and_summed_on_a_copy():
    data = np.array([1.0, 2.0, 4.0])
    indices = np.array([2, 0, 2], dtype=np.int32)
    A = scipy.sparse.csc_matrix((data, indices, np.array([0, 3, 3, 3])), shape=(3, 3))
    rows, cols, vals, lookup = tavrin.csc_to_layout(A)
    assert rows.tolist() == [0, 2] and vals.tolist() == [2.0, 5.0]
    assert A.indices.tolist() == [2, 0, 2] and A.data.tolist() == [1.0, 2.0, 4.0]


def test_empty_columns_point_at_the_next_run():
    A = scipy.sparse.csc_matrix(([1.0, 1.0], ([3, 1], [1, 3])), shape=(5, 5))
    rows, cols, vals, lookup = tavrin.csc_to_layout(A)
    assert lookup.tolist() == [0, 0, 1, 1, 2]


def test_layout_of_arrays_in_any_run_order():
    layout = tavrin.SparseLayout([0, 1, 2, 1, 0, 2], [2, 2, 0, 0, 1, 1], [2.0, 3, 2, 1, 1, 3], [2, 4, 0])
    assert np.array_equal(layout.to_csc().toarray(), TRIANGLE)
    assert tavrin.layout_to_csc(tuple(layout)).nnz == 6


def test_layout_is_immutable_and_owns_its_data():
    rows, cols, vals, lookup = (np.array(a) for a in tavrin.csc_to_layout(TRIANGLE))
    layout = tavrin.SparseLayout(rows, cols, vals, lookup)
    rows[0] = 99  # the user's array, not the layout's copy
    assert layout.rows[0] == 1
    for view in layout:
        assert not view.flags.writeable
        with pytest.raises(ValueError):
            view[0] = 0
        with pytest.raises(ValueError):
            view.flags.writeable = True
    kept = tavrin.csc_to_layout(TRIANGLE).vals  # the view keeps its layout alive
    gc.collect()
    assert kept.tolist() == [1, 2, 1, 3, 2, 3]
    assert len(layout) == 4 and repr(layout) == "SparseLayout(n=3, nnz=6)"


def test_one_layout_many_starts_equal_fresh_conversions():
    A = random_symmetric(200, 6, 3)
    layout = tavrin.csc_to_layout(A)
    for start in (0, 57, 199):
        a = tavrin.sparse_dynamics(layout, start, toll=0.0, max_iters=40)
        b = tavrin.sparse_dynamics(A, start, toll=0.0, max_iters=40)
        assert np.array_equal(a.population.view(np.uint64), b.population.view(np.uint64))
        assert (a.steps, a.error, a.energy) == (b.steps, b.error, b.energy)


def _expected_dense_layout(S, threshold):
    # Column by column, rows ascending: nonzero() of the transpose lists (j, i).
    keep = np.isnan(S) | ((S != 0) & (np.abs(S) > threshold))
    cols, rows = np.nonzero(keep.T)
    lookup = np.searchsorted(cols, np.arange(S.shape[0]))
    return [rows, cols, S[rows, cols], lookup]


@pytest.mark.parametrize("order", [
    lambda S: S, lambda S: np.asfortranarray(S), lambda S: S.T.copy().T,
    lambda S: np.repeat(np.repeat(S, 2, axis=0), 2, axis=1)[::2, ::2],
], ids=["C", "Fortran", "transposed view", "strided"])
def test_dense_layout_of_a_non_symmetric_matrix_in_every_memory_order(order):
    rng = np.random.default_rng(9)
    S = rng.uniform(-1, 1, (800, 800))  # large enough to be split over threads
    S[rng.uniform(size=S.shape) < 0.3] = 0.0
    S[rng.uniform(size=S.shape) < 0.02] = np.nan
    S[3, 5] = -0.0
    for threshold in (0.0, 0.5):
        want = _expected_dense_layout(S, threshold)
        for threads in (1, 3):
            got = layout_arrays(tavrin.csc_to_layout(order(S), threshold, threads=threads))
            assert [a.dtype for a in got] == [np.int32, np.int32, np.float64, np.int32]
            for g, w in zip(got, want):
                assert np.array_equal(g.view(np.uint64) if g.dtype == np.float64 else g,
                                      w.view(np.uint64) if w.dtype == np.float64 else w)
