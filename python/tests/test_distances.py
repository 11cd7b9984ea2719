"""distances: the toolbox's one distance rule, bit for bit the coordinate
differences summed in order (rescaled where squares overflow or underflow),
the same for every thread count and memory order; the errors."""

import numpy as np
import pytest

import tavrin


def bits(a):
    return np.ascontiguousarray(a).view(np.uint64)


def in_order(P, Q):
    """sqrt of the squared differences summed coordinate by coordinate."""
    s = np.zeros((P.shape[0], Q.shape[0]))
    for k in range(P.shape[1]):
        e = P[:, k][:, None] - Q[:, k][None, :]
        s = s + e * e
    return np.sqrt(s)


def test_the_sum_in_coordinate_order_far_from_the_origin():
    rng = np.random.default_rng(1)
    P = rng.uniform(0, 1, (50, 3)) + 1e6
    Q = rng.uniform(0, 1, (20, 3)) + 1e6
    P[4] = P[3]
    P[7, 1] = np.nan
    assert np.array_equal(bits(tavrin.distances(P)), bits(in_order(P, P)))
    assert np.array_equal(bits(tavrin.distances(P, Q)), bits(in_order(P, Q)))
    D = tavrin.distances(P)
    assert np.array_equal(bits(D), bits(D.T)) and D[3, 4] == 0.0 and np.isnan(D[7]).all()


@pytest.mark.parametrize("P, expected", [
    ([[0.0, 0.0], [3 * 2.0**-700, 4 * 2.0**-700]], 5 * 2.0**-700),  # squares underflow
    ([[1e300, 0.0], [-1e300, 0.0]], 2e300),  # squares overflow
    ([[1e308, 0.0], [-1e308, 0.0]], np.inf),  # the difference overflows
    ([[np.inf, 0.0], [np.inf, 1.0]], np.nan),
], ids=["underflow", "overflow", "infinite difference", "same infinity"])
def test_rescaled_distances(P, expected):
    got = tavrin.distances(P)[0, 1]
    assert (np.isnan(got) and np.isnan(expected)) or got == expected


def test_every_thread_count_and_memory_order():
    rng = np.random.default_rng(2)
    P = rng.normal(size=(300, 4))
    want = tavrin.distances(np.asfortranarray(P), threads=1)
    for threads in (2, 7):
        assert np.array_equal(bits(tavrin.distances(P, threads=threads)), bits(want))
    assert np.array_equal(bits(tavrin.distances(P, P.copy(order="F"))), bits(want))


def test_pairloom_over_them():
    rng = np.random.default_rng(3)
    P, Q = rng.uniform(0, 1, (40, 3)), rng.uniform(0, 1, (30, 3))
    matches = np.column_stack([rng.integers(0, 40, 200), rng.integers(0, 30, 200)])
    S = tavrin.pairloom(np.unique(matches, axis=0), tavrin.distances(P), tavrin.distances(Q), 4.0, 0.05)
    S2 = tavrin.pairloom(np.unique(matches, axis=0), in_order(P, P), in_order(Q, Q), 4.0, 0.05)
    assert np.array_equal(bits(S), bits(S2))


def test_empty_sets():
    assert tavrin.distances(np.zeros((3, 0))).tolist() == [[0.0] * 3] * 3
    assert tavrin.distances(np.zeros((0, 3)), np.ones((2, 3))).shape == (0, 2)


@pytest.mark.parametrize("P, Q, error", [
    ([1.0, 2.0], None, ValueError),
    (np.eye(2), np.ones((2, 3)), ValueError),
    ([[1j, 0]], None, TypeError),
    (np.eye(2), [["a", "b"]], TypeError),
], ids=["1-D P", "column counts differ", "complex P", "text Q"])
def test_errors(P, Q, error):
    with pytest.raises(error):
        tavrin.distances(P, Q)
