"""Group extraction: the examples of Octave's tavrin_groups, 0-based."""

import math
import warnings

import numpy as np
import pytest
import scipy.linalg
import scipy.sparse

import tavrin


@pytest.fixture
def two_groups():
    # Two groups of three matches that agree within each group, and a match
    # that conflicts with the first group (it shares scene sample 0).
    B = np.ones((3, 3)) - np.eye(3)
    S = scipy.linalg.block_diag(B, 0.5 * B, 0.0)
    S[6, 3:6] = 0.5
    S[3:6, 6] = 0.5
    C = np.array([[0, 1, 2, 3, 4, 5, 0], [0, 1, 2, 3, 4, 5, 6]]).T
    return S, C


def matches(extraction):
    return [g.matches.tolist() for g in extraction]


def test_strongest_group_first_and_conflicts_removed(two_groups):
    S, C = two_groups
    found = tavrin.groups(S, candidates=C)
    assert matches(found) == [[0, 1, 2], [3, 4, 5]]
    assert [g.payoff for g in found] == pytest.approx([2 / 3, 1 / 3], rel=1e-12)
    assert found.stop == "empty" and found.remaining.size == 0
    assert all(g.start is None for g in found)
    # Without the candidates, match 6 joins the second group.
    assert matches(tavrin.groups(S)) == [[0, 1, 2], [3, 4, 5, 6]]


def test_sparse_forms_give_the_same_groups(two_groups):
    S, C = two_groups
    layout = tavrin.csc_to_layout(S)
    for form in (layout, tuple(layout), scipy.sparse.csc_matrix(S)):
        found = tavrin.groups(form, candidates=C)
        assert matches(found) == [[0, 1, 2], [3, 4, 5]]
        assert all(g.start is not None for g in found)
    assert matches(tavrin.groups(scipy.sparse.csr_matrix(S), candidates=C, starts=1)) == [[0, 1, 2], [3, 4, 5]]


def test_first_dense_group_is_the_barycenter_run():
    rng = np.random.default_rng(5)
    A = rng.uniform(0, 1, (30, 30))
    A = A + A.T
    np.fill_diagonal(A, 0)
    A[A < 1.2] = 0
    # The run's tolerance is relative to the payoff's largest entry.
    run = tavrin.dense_dynamics(A, toll=1e-7 * np.abs(A).max())
    g = tavrin.groups(A, max_groups=1, min_size=1)[0]
    assert np.array_equal(g.matches, run.support)
    assert np.array_equal(g.population, run.population[run.support])
    assert (g.steps, g.error) == (run.steps, run.error)


def test_removal_that_empties_a_layout_without_mirrors(two_groups):
    # A stored 0 without its mirror: removal filters the layout, down to
    # no entry at all.
    S, C = two_groups
    layout = tavrin.csc_to_layout(S)
    rows, cols, vals, lookup = (np.array(a) for a in layout)
    at = lookup[1]
    rows, cols, vals = np.insert(rows, at, 6), np.insert(cols, at, 0), np.insert(vals, at, 0.0)
    lookup = np.where(np.arange(len(lookup)) >= 1, lookup + 1, lookup)
    found = tavrin.groups((rows, cols, vals, lookup.astype(np.int32)), candidates=C)
    assert matches(found) == [[0, 1, 2], [3, 4, 5]]
    assert found.stop == "empty" and found.remaining.size == 0


def test_any_positive_multiple_gives_the_same_groups(two_groups):
    S, C = two_groups
    for c in (1e-6, 1e6):
        assert matches(tavrin.groups(c * S, candidates=C)) == [[0, 1, 2], [3, 4, 5]]
        assert matches(tavrin.groups(scipy.sparse.csc_matrix(c * S), candidates=C)) == [[0, 1, 2], [3, 4, 5]]


def test_stops(two_groups):
    S, C = two_groups
    found = tavrin.groups(S, max_groups=1)
    assert len(found) == 1 and found.stop == "max_groups"
    found = tavrin.groups(S, min_size=4)
    assert len(found) == 0 and found.stop == "min_size"
    found = tavrin.groups(np.zeros((0, 0)))
    assert len(found) == 0 and found.stop == "empty"
    with pytest.warns(tavrin.TavrinWarning, match="A is zero"):
        found = tavrin.groups(np.zeros((4, 4)), candidates=[[0, 0], [0, 1], [0, 2], [0, 3]])
    assert len(found) == 0 and found.stop == "min_size"
    assert len(tavrin.groups(S, max_groups=math.inf)) == 2


@pytest.mark.parametrize("call, error, message", [
    (lambda: tavrin.groups(np.ones((2, 3))), ValueError, "S must be a square matrix"),
    (lambda: tavrin.groups(np.eye(3), candidates=[[0, 1], [1, 0]]), ValueError, r"candidates must have shape \(N, 2\)"),
    (lambda: tavrin.groups(np.eye(3), candidates=[[0, 1], [1, 0], [-1, 2]]), ValueError, "non-negative"),
    (lambda: tavrin.groups(np.eye(3), max_groups=0), ValueError, "max_groups must lie between 1"),
    (lambda: tavrin.groups(np.eye(3), starts=1.5), TypeError, "starts must be an integer"),
    (lambda: tavrin.groups(np.array([[0, np.nan], [np.nan, 0]])), ValueError, "payoff of a group is NaN"),
    (lambda: tavrin.groups(([0, 5], [1, 0], [1.0, 1.0], [0, 1])), ValueError, "rows must hold row indices"),
], ids=["not square", "candidates shape", "negative candidate", "max_groups 0", "float starts", "NaN payoff",
        "bad layout"])
@pytest.mark.filterwarnings("ignore::tavrin.TavrinWarning")
def test_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_verbose_prints_one_line_per_group(two_groups, capsys):
    S, C = two_groups
    tavrin.groups(S, candidates=C, verbose=True)
    lines = capsys.readouterr().out.splitlines()
    assert len(lines) == 3 and lines[0].startswith("groups: group 1: 3 matches")


def test_candidates_nearest_first_ties_by_scene_sample():
    m, d = tavrin.candidates([[0], [1], [5], [9]], [[8.8], [0.2]], 2, return_distances=True)
    assert m.tolist() == [[3, 0], [2, 0], [0, 1], [1, 1]]
    assert d == pytest.approx([0.2, 3.8, 0.2, 0.8], abs=1e-12)
    m = tavrin.candidates([[1], [1], [1]], [[1]], math.inf)
    assert m.tolist() == [[0, 0], [1, 0], [2, 0]]


def test_candidates_blocks_give_the_same_list():
    rng = np.random.default_rng(3)
    S, M = rng.uniform(size=(50, 4)), rng.uniform(size=(37, 4))
    whole = tavrin.candidates(S, M, 3)
    assert whole.shape == (3 * 37, 2)
    for block in (1, 170):
        assert np.array_equal(tavrin.candidates(S, M, 3, block_size=block), whole)


def test_candidates_mutual_and_ratio():
    S, M = [[0], [10], [10.5]], [[0.1], [10.2], [20]]
    pairs = lambda **kw: tavrin.candidates(S, M, **kw).tolist()  # noqa: E731
    assert pairs(mutual=True) == [[0, 0], [1, 1]]
    assert pairs(ratio=0.6) == [[0, 0]]
    assert pairs(ratio=0.97) == [[0, 0], [1, 1], [2, 2]]
    assert pairs(ratio=0.97, mutual=True) == [[0, 0], [1, 1]]
    # With k = 2: scene 1's two nearest model samples are 1 and 0 (9.9
    # away, model 2 is 10), so (1, 2) is not mutual; every other pair is.
    assert pairs(k=2) == [[0, 0], [1, 0], [1, 1], [2, 1], [2, 2], [1, 2]]
    assert pairs(k=2, mutual=True) == [[0, 0], [1, 0], [1, 1], [2, 1], [2, 2]]


@pytest.mark.parametrize("call, error, message", [
    (lambda: tavrin.candidates(np.ones((3, 2)), np.ones((3, 3))), ValueError, r"not 2 and 3\.$"),
    (lambda: tavrin.candidates(np.ones((8, 50)), np.ones((8, 40))), ValueError,
     r"not 50 and 40 \(one descriptor per row: transpose scene_descriptors and model_descriptors\?\)\.$"),
    (lambda: tavrin.candidates(np.ones((50, 8)), np.ones((8, 40))), ValueError,
     r"not 8 and 40 \(one descriptor per row: transpose model_descriptors\?\)\.$"),
    (lambda: tavrin.candidates(np.ones((3, 2)), [[1, np.nan]]), ValueError, "must not hold NaN"),
    (lambda: tavrin.candidates(np.ones((3, 2)), np.ones((3, 2)), 1.5), TypeError, "k must be an integer"),
    (lambda: tavrin.candidates(np.ones((3, 2)), np.ones((3, 2)), ratio=0), ValueError, r"ratio must be .* \(0, 1\]"),
], ids=["dimensions", "both one per column", "model one per column", "NaN", "k", "ratio"])
def test_candidates_bad_arguments(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_candidates_of_more_dimensions_than_samples_warn():
    # Legal, and read one descriptor per row, but also what (D, n) arrays
    # of as many samples look like; a Feature's orientation is known.
    S, M = [[0, 0, 0], [9, 9, 9]], [[9, 9, 9], [0, 1, 0]]
    with pytest.warns(tavrin.TavrinWarning, match=r"both 2x3: read as 2 samples of 3 dimensions each"):
        assert tavrin.candidates(S, M).tolist() == [[1, 0], [0, 1]]
    feature = type("Feature", (), {"data": np.array(S).T})()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert tavrin.candidates(feature, feature).tolist() == [[0, 0], [1, 1]]
        assert tavrin.candidates(np.zeros((0, 3)), np.zeros((0, 3))).shape == (0, 2)  # no samples to read


def test_candidates_of_empty_clouds():
    assert tavrin.candidates(np.zeros((0, 3)), np.zeros((4, 3)), 2).shape == (0, 2)
    m, d = tavrin.candidates(np.zeros((5, 3)), np.zeros((0, 3)), 2, return_distances=True)
    assert (m.shape, m.dtype, d.shape, d.dtype) == ((0, 2), np.int64, (0,), np.float64)
