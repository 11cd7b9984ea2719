"""pairloom_sparse: the payoff straight into a sparse matrix, bit for bit
the layout of the dense payoff; thread counts change nothing."""

import math

import numpy as np
import pytest
import scipy.sparse

import tavrin
from cases import WORKED_DM, WORKED_DS


def problem(seed, symmetric=True):
    rng = np.random.default_rng(seed)
    P, R = rng.uniform(0, 1, (40, 3)), rng.uniform(0, 1, (30, 3))
    DS = np.linalg.norm(P[:, None] - P[None], axis=2)
    DM = np.linalg.norm(R[:, None] - R[None], axis=2)
    if not symmetric:
        DS = DS * rng.uniform(0.9, 1.1, DS.shape)
        DM[3, 5] = np.nan
    matches = np.unique(np.column_stack([rng.integers(0, 40, 300), rng.integers(0, 30, 300)]), axis=0)
    return rng.permutation(matches), DS, DM


def same_layout(a, b):
    return all(np.array_equal(np.asarray(x).view(np.uint8), np.asarray(y).view(np.uint8)) for x, y in zip(a, b))


@pytest.mark.parametrize("seed, symmetric, sigma, min_dist, threshold", [
    (1, True, 4.0, 0.05, 0.0),
    (2, True, 40.0, 0.1, 1e-6),
    (3, False, 4.0, 0.05, 0.3),
    (4, False, 0.0, 0.0, 0.0),
], ids=["threshold 0", "threshold 1e-6", "non-symmetric, NaN", "sigma 0"])
def test_layout_of_the_dense_payoff(seed, symmetric, sigma, min_dist, threshold):
    matches, DS, DM = problem(seed, symmetric)
    expected = tavrin.csc_to_layout(tavrin.pairloom(matches, DS, DM, sigma, min_dist), threshold)
    got = tavrin.pairloom_sparse(matches, DS, DM, sigma, min_dist, threshold, layout=True)
    assert isinstance(got, tavrin.SparseLayout) and same_layout(got, expected)
    # The same from Fortran-ordered distances, and as a CSC matrix.
    got = tavrin.pairloom_sparse(matches, np.asfortranarray(DS), np.asfortranarray(DM), sigma, min_dist, threshold)
    assert isinstance(got, scipy.sparse.csc_matrix)
    assert same_layout(tavrin.csc_to_layout(got), expected)


def test_max_dist_filters_far_pairs():
    matches, DS, DM = problem(5)
    S = tavrin.pairloom(matches, DS, DM, 4.0, 0.05)
    s, m = matches[:, 0], matches[:, 1]
    far = (DS[np.ix_(s, s)] > 0.5) | (DM[np.ix_(m, m)] > 0.5)
    expected = tavrin.csc_to_layout(np.where(far, 0.0, S))
    got = tavrin.pairloom_sparse(matches, DS, DM, 4.0, 0.05, max_dist=0.5, layout=True)
    assert same_layout(got, expected)
    nothing = tavrin.pairloom_sparse(matches, DS, DM, 4.0, 0.05, max_dist=float("nan"), layout=True)
    assert same_layout(nothing, tavrin.csc_to_layout(S))


def test_worked_example():
    A = tavrin.pairloom_sparse([[0, 0], [1, 1], [2, 2]], WORKED_DS, WORKED_DM, 0.5)
    assert A.nnz == 6 and np.array_equal(A.toarray(), tavrin.pairloom([[0, 0], [1, 1], [2, 2]], WORKED_DS,
                                                                     WORKED_DM, 0.5))
    empty = tavrin.pairloom_sparse(np.zeros((0, 2), int), WORKED_DS, WORKED_DM, 0.5)
    assert empty.shape == (0, 0) and empty.nnz == 0


def test_sparse_path_from_the_sparse_builder():
    matches, DS, DM = problem(6)
    layout = tavrin.pairloom_sparse(matches, DS, DM, 40.0, 0.1, 1e-6, layout=True)
    a = tavrin.sparse_dynamics(layout, 0)
    b = tavrin.sparse_dynamics(tavrin.csc_to_layout(tavrin.pairloom(matches, DS, DM, 40.0, 0.1), 1e-6), 0)
    assert np.array_equal(a.population, b.population) and (a.steps, a.error) == (b.steps, b.error)


@pytest.mark.parametrize("threads", [1, 2, 7])
def test_thread_counts_give_the_same_doubles(threads):
    rng = np.random.default_rng(8)
    P = rng.uniform(0, 1, (700, 3))
    D = np.linalg.norm(P[:, None] - P[None], axis=2)
    matches = np.unique(rng.integers(0, 700, (1500, 2)), axis=0)
    one = tavrin.pairloom(matches, D, D + 0.01, 30.0, 0.05, threads=1)
    assert np.array_equal(tavrin.pairloom(matches, D, D + 0.01, 30.0, 0.05, threads=threads).view(np.uint64),
                          one.view(np.uint64))
    sparse = tavrin.pairloom_sparse(matches, D, D + 0.01, 30.0, 0.05, 1e-6, layout=True, threads=threads)
    assert same_layout(sparse, tavrin.csc_to_layout(one, 1e-6))


def test_threads_from_the_environment(monkeypatch):
    monkeypatch.setenv("TAVRIN_THREADS", "3")
    assert tavrin.pairloom([[0, 0]], WORKED_DS, WORKED_DM, 0.5).shape == (1, 1)
    monkeypatch.setenv("TAVRIN_THREADS", "many")
    with pytest.raises(ValueError, match="TAVRIN_THREADS must be a whole number from 1 to 1024"):
        tavrin.pairloom([[0, 0]], WORKED_DS, WORKED_DM, 0.5)


@pytest.mark.parametrize("changes, error, message", [
    (dict(threshold=-1.0), ValueError, "threshold must be at least 0.0"),
    (dict(threshold=math.nan), ValueError, "threshold must not be NaN"),
    (dict(max_dist="far"), TypeError, "max_dist must be a real number"),
    (dict(threads=0), ValueError, "threads must lie between 1 and 1024"),
    (dict(matches=[[0, 3]]), ValueError, r"matches\[0, 1\] is 3, but DM has 3 model samples"),
    (dict(DS=np.zeros((3, 2))), ValueError, "DS must be a square matrix"),
], ids=["negative threshold", "NaN threshold", "max_dist string", "no threads", "model index", "DS shape"])
def test_bad_arguments(changes, error, message):
    args = dict(matches=[[0, 0], [1, 1]], DS=WORKED_DS, DM=WORKED_DM, sigma=0.5)
    args.update(changes)
    with pytest.raises(error, match=message):
        tavrin.pairloom_sparse(**args)


def test_duplicates_warn():
    with pytest.warns(tavrin.TavrinWarning, match="1 duplicate match: match 1"):
        tavrin.pairloom_sparse([[0, 0], [0, 0]], WORKED_DS, WORKED_DM, 0.5)
