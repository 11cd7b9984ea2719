"""tavrin.candidates over the compiled core: distances from coordinate
differences (exact far from the origin and at extreme scales), bit for bit
a brute-force reference, and the same list on every thread count."""

import numpy as np
import pytest

import tavrin


def reference(S, M, k, mutual=False, ratio=1.0):
    """Every distance as sqrt of the squared differences summed in index
    order, a stable sort, then the ratio and mutual tests."""
    S, M = np.asarray(S, float), np.asarray(M, float)

    def ranked(Q, B):
        s = np.zeros((len(Q), len(B)))
        for j in range(Q.shape[1]):
            e = Q[:, j][:, None] - B[:, j][None, :]
            s = s + e * e
        d = np.sqrt(s)
        order = np.argsort(d, axis=1, kind="stable")
        return order, np.take_along_axis(d, order, axis=1)

    near, dist = ranked(M, S)
    back, _ = ranked(S, M)
    nS, nM = len(S), len(M)
    k = min(k, nS)
    pairs, kept = [], []
    for m in range(nM):
        for j in range(k):
            s = near[m, j]
            if ratio < 1 and k < nS and not dist[m, j] < ratio * dist[m, k]:
                continue
            if mutual and m not in back[s, :min(k, nM)]:
                continue
            pairs.append([s, m])
            kept.append(dist[m, j])
    return np.array(pairs, dtype=np.int64).reshape(-1, 2), np.array(kept)


def test_far_from_the_origin_and_at_extreme_scales():
    # Expanded squares |a|^2 + |b|^2 - 2 a.b find scene 0 for both here.
    m, d = tavrin.candidates(np.array([[0], [1], [2], [3]]) + 1e9, np.array([[2.1], [0.9]]) + 1e9, 1,
                             return_distances=True)
    assert m.tolist() == [[2, 0], [1, 1]]
    assert d.tolist() == [float.fromhex("0x1.9999ap-4")] * 2
    rng = np.random.default_rng(5)
    S, M = rng.uniform(size=(40, 5)), rng.uniform(size=(25, 5))
    plain, plain_d = tavrin.candidates(S, M, 3, mutual=True, ratio=0.9, return_distances=True)
    for f in (2.0**-500, 1e-150, 1e150, 2.0**500):
        m, d = tavrin.candidates(S * f, M * f, 3, mutual=True, ratio=0.9, return_distances=True)
        assert np.array_equal(m, plain), f
        if f == 2.0**500:
            assert np.array_equal(d, plain_d * f)  # squares scaled by 2^1000, exactly


@pytest.mark.parametrize("k, mutual, ratio", [(1, False, 1.0), (2, False, 0.8), (3, True, 1.0), (3, True, 0.9)])
def test_bit_for_bit_a_brute_force_reference(k, mutual, ratio):
    rng = np.random.default_rng(k)
    S = rng.normal(size=(150, 33)) + 20
    M = S[rng.permutation(150)[:110]] + 0.3 * rng.normal(size=(110, 33))
    m, d = tavrin.candidates(S, M, k, mutual=mutual, ratio=ratio, return_distances=True)
    em, ed = reference(S, M, k, mutual, ratio)
    assert np.array_equal(m, em)
    assert d.tobytes() == ed.tobytes()


def test_ties_and_the_same_list_on_every_thread_count():
    rng = np.random.default_rng(9)
    S = rng.integers(0, 3, size=(300, 3)).astype(float)  # ties everywhere
    M = rng.integers(0, 3, size=(200, 3))
    em, ed = reference(S, M, 4, True)
    for threads in (1, 2, 3, 4):
        for block in (1, 170, 4194304):
            m, d = tavrin.candidates(S, M, 4, mutual=True, block_size=block, threads=threads, return_distances=True)
            assert np.array_equal(m, em) and d.tobytes() == ed.tobytes(), (threads, block)


def test_descriptors_in_any_memory_order_and_dtype():
    rng = np.random.default_rng(2)
    S = rng.normal(size=(60, 7))
    M = rng.normal(size=(45, 7))
    m, d = tavrin.candidates(S, M, 2, return_distances=True)
    for s, q in ((np.asfortranarray(S), M[::1]), (S.astype(np.float32).astype(float), M),
                 (np.ascontiguousarray(S.T).T, np.asfortranarray(M))):
        m2, d2 = tavrin.candidates(s, q, 2, return_distances=True)
        if s is S or np.array_equal(s, S):
            assert np.array_equal(m2, m) and d2.tobytes() == d.tobytes()
    m = tavrin.candidates(np.arange(12).reshape(4, 3), np.arange(6, dtype=np.int32).reshape(2, 3), 1)
    assert m.tolist() == [[0, 0], [1, 1]]


def test_bad_threads():
    with pytest.raises(ValueError, match="threads"):
        tavrin.candidates(np.ones((3, 2)), np.ones((3, 2)), threads=0)


def test_no_dimensions_and_lists_too_large():
    m, d = tavrin.candidates(np.zeros((3, 0)), np.zeros((2, 0)), 2, return_distances=True)
    assert m.tolist() == [[0, 0], [1, 0], [0, 1], [1, 1]] and d.tolist() == [0.0] * 4
    huge = np.broadcast_to(np.zeros((1, 0)), (2**40, 0))
    with pytest.raises(MemoryError, match="1099511627776 model samples"):
        tavrin.candidates(huge, huge, 2**40)
