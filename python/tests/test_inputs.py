"""Bad inputs raise clear exceptions; unusual but valid arrays (other dtypes,
memory orders, strides, read-only) give the same doubles as plain ones."""

import math

import numpy as np
import pytest
import scipy.sparse

import tavrin
from tavrin import _core
from cases import TRIANGLE, WORKED_DM, WORKED_DS

M = np.array([[0, 0], [1, 1], [2, 2]])
X = np.array([0.75, 0.25])
A2 = np.array([[0.0, 1.0], [1.0, 0.0]])
LAYOUT = tavrin.csc_to_layout(TRIANGLE)
R, C, V, L = (np.array(a) for a in LAYOUT)
HUGE = 2**31


def payoff(**changes):
    args = dict(matches=M, DS=WORKED_DS, DM=WORKED_DM, sigma=0.5, min_dist=0.0)
    args.update(changes)
    return lambda: tavrin.pairloom(**args)


def dense(**changes):
    args = dict(A=A2, x=X, toll=1e-6, max_iters=10)
    args.update(changes)
    return lambda: tavrin.dense_dynamics(**args)


def sparse(**changes):
    args = dict(A=LAYOUT, start=0, toll=1e-6, max_iters=10)
    args.update(changes)
    return lambda: tavrin.sparse_dynamics(**args)


def layout(rows=R, cols=C, vals=V, lookup=L):
    return lambda: tavrin.SparseLayout(rows, cols, vals, lookup)


BAD = [
    # pairloom: the match list
    ("non-whole matches", payoff(matches=M + [[0, 0], [0.5, 0], [0, 0]]), ValueError,
     r"matches must hold whole numbers \(indices\): matches\[1, 0\] is 1\.5\."),
    ("NaN match", payoff(matches=[[0.0, np.nan]]), ValueError, r"matches\[0, 1\] is nan\."),
    ("infinite match", payoff(matches=np.array([[np.inf, 0]], np.float32)), ValueError, r"matches\[0, 0\] is inf\."),
    ("float index beyond int64", payoff(matches=[[2.0**63, 0]]), ValueError,
     "holds 9.223372036854776e\\+18, outside the range of int64"),
    ("boolean matches", payoff(matches=M > 0), TypeError, "matches must hold integers, not booleans \\(a mask"),
    ("string matches", payoff(matches=[["a", "b"]]), TypeError, "matches must hold integers, not strings"),
    ("ragged matches", payoff(matches=[[0, 1], [2]]), TypeError, "matches must be an array of numbers"),
    ("matches vector", payoff(matches=[0, 1]), ValueError, r"matches must be a matrix \(2-D\), not 1-D"),
    ("matches 3 columns", payoff(matches=np.zeros((4, 3), int)), ValueError, r"shape \(N, 2\).*not \(4, 3\)"),
    ("matches transposed", payoff(matches=M.T), ValueError, r"not \(2, 3\)"),
    ("scene index = nS", payoff(matches=[[0, 0], [3, 1]]), ValueError,
     r"matches\[1, 0\] is 3, but DS has 3 scene samples \(valid: 0 to 2\)\."),
    ("negative model index", payoff(matches=[[0, -1]]), ValueError, r"matches\[0, 1\] is -1, but DM has 3 model"),
    ("index beyond int64", payoff(matches=np.array([[2**63, 0]], dtype=np.uint64)), ValueError,
     "outside the range of int64"),
    ("index into empty DS", payoff(DS=np.zeros((0, 0))), ValueError, r"matches\[0, 0\] is 0, but DS is empty"),
    ("2^31 matches", payoff(matches=np.broadcast_to(np.int64(0), (HUGE, 2))), ValueError, "fewer than 2\\^31 rows"),
    # pairloom: distances and parameters
    ("DS not square", payoff(DS=np.zeros((3, 2))), ValueError, "DS must be a square matrix, not 3x2"),
    ("DM 3-D", payoff(DM=np.zeros((3, 3, 1))), ValueError, r"DM must be a matrix \(2-D\), not 3-D"),
    ("DS complex", payoff(DS=WORKED_DS + 0j), TypeError, "DS must hold real numbers, not complex numbers"),
    ("DS booleans", payoff(DS=WORKED_DS > 0), TypeError, "DS must hold real numbers, not booleans"),
    ("DS objects", payoff(DS=np.array([[None]])), TypeError, "DS must hold real numbers, not objects"),
    ("sigma array", payoff(sigma=np.array([0.5, 1])), TypeError, r"sigma must be a real number, not an array"),
    ("sigma string", payoff(sigma="0.5"), TypeError, "sigma must be a real number, not str"),
    ("sigma complex", payoff(sigma=1j), TypeError, "sigma must be a real number, not complex"),
    ("min_dist None", payoff(min_dist=None), TypeError, "min_dist must be a real number, not NoneType"),
    # dense_dynamics
    ("A vector", dense(A=[0.0, 1.0]), ValueError, r"A must be a matrix \(2-D\), not 1-D"),
    ("A not square", dense(A=np.zeros((2, 3))), ValueError, "A must be a square matrix, not 2x3"),
    ("A complex", dense(A=A2 * 1j), TypeError, "A must hold real numbers"),
    ("x too long", dense(x=[0.5, 0.25, 0.25]), ValueError, r"x must have one entry per row of A \(2\), not 3"),
    ("x matrix", dense(x=[[0.5, 0.5]]), ValueError, r"x must be a vector \(1-D\), not 2-D"),
    ("toll NaN", dense(toll=float("nan")), ValueError, "toll must not be NaN"),
    ("toll negative", dense(toll=-1.0), ValueError, "toll must be at least 0.0"),
    ("max_iters float", dense(max_iters=10.0), TypeError, "max_iters must be an integer, not float"),
    ("max_iters bool", dense(max_iters=True), TypeError, "max_iters must be an integer, not bool"),
    ("max_iters negative", dense(max_iters=-1), ValueError, "max_iters must lie between 0 and 2147483647"),
    ("max_iters 2^31", dense(max_iters=HUGE), ValueError, "max_iters must lie between 0 and 2147483647"),
    # sparse_dynamics
    ("dense A to sparse", sparse(A=TRIANGLE), TypeError, "for a dense matrix use dense_dynamics or csc_to_layout"),
    ("start = n", sparse(start=3), ValueError, "start must lie between 0 and 2, not 3"),
    ("start negative", sparse(start=-1), ValueError, "start must lie between 0 and 2"),
    ("start float", sparse(start=1.0), TypeError, "start must be an integer, not float"),
    ("start NaN", sparse(start=float("nan")), TypeError, "start must be an integer"),
    ("sparse not square", sparse(A=scipy.sparse.csc_matrix(np.ones((2, 3)))), ValueError, "S must be a square"),
    ("sparse complex", sparse(A=scipy.sparse.csc_matrix(TRIANGLE * 1j)), TypeError, "S must hold real numbers"),
    ("sparse max_iters", sparse(max_iters=-5), ValueError, "max_iters must lie between"),
    ("empty layout", sparse(A=tavrin.csc_to_layout(np.zeros((0, 0)))), ValueError, "A is empty"),
    ("wrong layout tuple", sparse(A=(R, C, V)), TypeError,
     r"A must be a SparseLayout or a \(rows, cols, vals, lookup\) tuple, not a 3-tuple"),
    ("list to sparse", sparse(A=[1, 2]), TypeError, "A must be a SparseLayout .* not a 2-list"),
    # layouts
    ("row out of range", layout(rows=R + np.array([0, 0, 0, 0, 0, 5], np.int32)), ValueError,
     r"rows must hold row indices between 0 and n-1 \(n = len\(lookup\) = 3\); rows\[5\] is 6\."),
    ("negative column", layout(cols=C - 1), ValueError, r"cols must hold column indices .*; cols\[0\] is -1\."),
    ("negative lookup", layout(lookup=np.array([0, -2, 4])), ValueError, "lookup must hold non-negative positions"),
    ("ungrouped entries", layout(lookup=np.array([0, 3, 4])), ValueError, "must form one run of positions"),
    ("lengths differ", layout(vals=V[:5]), ValueError, "rows, cols and vals must have the same length"),
    ("rows beyond int32", layout(rows=R.astype(np.int64) + 2**32), ValueError, "outside the range of int32"),
    ("non-whole rows", layout(rows=R + 0.25), ValueError, r"rows must hold whole numbers .*: rows\[0\] is "),
    ("float rows beyond int32", layout(rows=R + 2.0**31), ValueError, "holds 2147483649.0, outside the range of int32"),
    ("layout_to_csc of a matrix", lambda: tavrin.layout_to_csc(TRIANGLE), TypeError, "layout must be a SparseLayout"),
    ("threshold NaN", lambda: tavrin.csc_to_layout(TRIANGLE, float("nan")), ValueError, "threshold must not be NaN"),
    ("threshold negative", lambda: tavrin.csc_to_layout(TRIANGLE, -1), ValueError, "threshold must be at least 0.0"),
    ("S 1-D", lambda: tavrin.csc_to_layout([1.0, 2.0]), ValueError, r"S must be a matrix \(2-D\)"),
    # distances: points one per column
    ("Q of other columns", lambda: tavrin.distances(np.ones((3, 2)), np.ones((4, 5))), ValueError,
     r"as many columns \(coordinates\) as P: 5, not 2\.$"),
    ("P one per column", lambda: tavrin.distances(np.ones((3, 40)), np.ones((20, 3))), ValueError,
     r"not 40 \(one point per row: transpose P\?\)\.$"),
    ("Q one per column", lambda: tavrin.distances(np.ones((40, 3)), np.ones((3, 20))), ValueError,
     r"transpose Q\?\)\.$"),
    ("both one per column", lambda: tavrin.distances(np.ones((3, 40)), np.ones((3, 20))), ValueError,
     r"transpose P and Q\?\)\.$"),
]


@pytest.mark.parametrize("call, error, message", [b[1:] for b in BAD], ids=[b[0] for b in BAD])
def test_bad_input_raises(call, error, message):
    with pytest.raises(error, match=message):
        call()


def _tampered_csc(change):
    A = scipy.sparse.csc_matrix(TRIANGLE)
    change(A)
    return A


TAMPERED = [
    ("row index out of range", lambda A: A.indices.__setitem__(0, 7), "indices must hold row indices"),
    ("negative row index", lambda A: A.indices.__setitem__(0, -1), "indices must hold row indices"),
    ("decreasing indptr", lambda A: A.indptr.__setitem__(1, 5), "indptr must not decrease"),
    ("indptr beyond the entries", lambda A: A.indptr.__setitem__(3, 9), "indices and data must hold"),
]


@pytest.mark.parametrize("change, message", [t[1:] for t in TAMPERED], ids=[t[0] for t in TAMPERED])
def test_malformed_csc_raises(change, message):
    # SciPy does not recheck arrays edited in place; the module does.
    A = _tampered_csc(change)
    A.has_canonical_format = True  # SciPy would sort them first, reading them
    with pytest.raises(ValueError, match=message):
        tavrin.csc_to_layout(A)


def _inconsistent(kind):
    # Arrays SciPy takes without a check; its own routines (sum_duplicates,
    # tocsc) read outside them.
    data, indices, indptr = np.array([1.0, 2.0]), np.array([1, 0]), np.array([0, 9, 2])
    if kind == "coo":
        A = scipy.sparse.coo_matrix((data, (np.array([0, 1]), np.array([1, 0]))), shape=(2, 2))
        A.row[0] = 9
        return A
    return getattr(scipy.sparse, f"{kind}_matrix")((data, indices, indptr), shape=(2, 2))


MALFORMED = [
    ("csc", "indptr must not decrease"),
    ("csr", "indptr must not decrease"),
    ("coo", "row must hold indices between 0 and n-1"),
]
CALLS = [
    ("csc_to_layout", tavrin.csc_to_layout),
    ("sparse_dynamics", lambda A: tavrin.sparse_dynamics(A, 0)),
    ("groups", tavrin.groups),
]


@pytest.mark.parametrize("kind, message", MALFORMED, ids=[m[0] for m in MALFORMED])
@pytest.mark.parametrize("call", [c[1] for c in CALLS], ids=[c[0] for c in CALLS])
def test_inconsistent_sparse_arrays_raise_before_scipy_reads_them(kind, message, call):
    with pytest.raises(ValueError, match=message):
        call(_inconsistent(kind))


def test_csr_structure_is_named_for_rows():
    A = scipy.sparse.csr_matrix(TRIANGLE)
    A.indices[0] = 7
    with pytest.raises(ValueError, match="indices must hold column indices between 0 and n-1"):
        tavrin.csc_to_layout(A)


CORE_MISUSE = [
    ("payoff float matches", lambda: _core.build_payoff(M.astype(float), WORKED_DS, WORKED_DM, 0.5, 0.0, 1)),
    ("payoff int32 matches", lambda: _core.build_payoff(M.astype(np.int32), WORKED_DS, WORKED_DM, 0.5, 0.0, 1)),
    ("payoff integer DS", lambda: _core.build_payoff(M, WORKED_DS.astype(int), WORKED_DM, 0.5, 0.0, 1)),
    ("dense Fortran A", lambda: _core.run_dense(np.asfortranarray(A2 + [[0, 0], [1, 0]]), X, 0.0, 1)),
    ("dense list x", lambda: _core.run_dense(A2, [0.5, 0.5], 0.0, 1)),
    ("sparse no layout", lambda: _core.run_sparse(TRIANGLE, 0, 0.0, 1)),
    ("layout int64 rows", lambda: _core.layout_from_arrays(R.astype(np.int64), C, V, L)),
]


@pytest.mark.parametrize("call", [c[1] for c in CORE_MISUSE], ids=[c[0] for c in CORE_MISUSE])
def test_compiled_module_refuses_unconverted_arrays(call):
    # The compiled functions never convert silently: a wrong dtype or memory
    # order is a TypeError, whoever calls them.
    with pytest.raises(TypeError):
        call()


def test_compiled_module_checks_what_the_cores_rely_on():
    with pytest.raises(ValueError, match="matches must have shape"):
        _core.build_payoff(np.zeros((2, 3), np.int64), WORKED_DS, WORKED_DM, 0.5, 0.0, 1)
    with pytest.raises(ValueError, match=r"matches\[0, 0\] is 5"):
        _core.build_payoff(np.array([[5, 0]]), WORKED_DS, WORKED_DM, 0.5, 0.0, 1)
    with pytest.raises(ValueError, match="threads must lie between 1 and 1024"):
        _core.build_payoff(M, WORKED_DS, WORKED_DM, 0.5, 0.0, 0)
    with pytest.raises(ValueError, match="x must have one entry per row"):
        _core.run_dense(A2, np.zeros(3), 0.0, 1)
    with pytest.raises(ValueError, match="max_iters must lie between"):
        _core.run_dense(A2, X, 0.0, -1)
    with pytest.raises(ValueError, match="start must lie between"):
        _core.run_sparse(LAYOUT._layout, 3, 0.0, 1)
    with pytest.raises(ValueError, match="layout must be a tavrin layout"):
        _core.run_sparse(None, 0, 0.0, 1)
    with pytest.raises(ValueError, match="aligned"):
        unaligned = np.frombuffer(b"\0" + bytes(8 * 9), dtype=np.float64, count=9, offset=1).reshape(3, 3)
        _core.build_payoff(M, unaligned, WORKED_DM, 0.5, 0.0, 1)


def test_huge_payoff_is_a_memory_error():
    # 2^23 matches need a 512 TiB payoff: refused by the allocator, whatever
    # the system's overcommit policy.
    matches = np.broadcast_to(np.int64(0), (2**23, 2))
    with pytest.raises(MemoryError) as error:
        tavrin.pairloom(matches, WORKED_DS, WORKED_DM, 0.5)
    assert str(error.value) == "out of memory: S needs 562949953421312 bytes (8388608-by-8388608 doubles)."


def test_huge_broadcast_distances_are_a_memory_error():
    # A zero-stride view stands for 8 PB of distances; its column-major copy
    # cannot be made.
    DS = np.broadcast_to(1.0, (2**25, 2**25))
    want = ("out of memory: the column-major copy of DS needs 9007199254740992 bytes "
            "(33554432-by-33554432 doubles).")
    for build in (tavrin.pairloom, tavrin.pairloom_sparse):
        with pytest.raises(MemoryError) as error:
            build(M, DS, WORKED_DM, 0.5)
        assert str(error.value) == want


@pytest.fixture
def allocation_limit():
    """Lets the test refuse the module's blocks above a number of bytes."""
    previous = _core._limit_allocations(2**64 - 1)
    yield _core._limit_allocations
    _core._limit_allocations(previous)


# Layouts of 6 entries and 3 columns (6*16 + 3*4 = 108 bytes), and of the
# 3-by-3 payoff (9 doubles, 72 bytes).
MEMORY = [
    ("pairloom", 71, lambda: tavrin.pairloom(M, WORKED_DS, WORKED_DM, 0.5),
     "out of memory: S needs 72 bytes (3-by-3 doubles)."),
    ("pairloom_sparse", 107, lambda: tavrin.pairloom_sparse(M, WORKED_DS, WORKED_DM, 0.5), None),
    ("csc_to_layout sparse", 107, lambda: tavrin.csc_to_layout(scipy.sparse.csc_matrix(TRIANGLE)), None),
    ("csc_to_layout dense", 107, lambda: tavrin.csc_to_layout(TRIANGLE), None),
    ("csc_to_layout Fortran", 107, lambda: tavrin.csc_to_layout(np.asfortranarray(TRIANGLE)), None),
    ("SparseLayout", 107, lambda: tavrin.SparseLayout(R, C, V, L), None),
]
LAYOUT_MEMORY = "out of memory: the layout of 6 stored entries needs 108 bytes (16 per entry and 4 per column)."


@pytest.mark.parametrize("limit, call, message", [m[1:] for m in MEMORY], ids=[m[0] for m in MEMORY])
def test_memory_errors_name_what_does_not_fit(allocation_limit, limit, call, message):
    allocation_limit(limit)
    with pytest.raises(MemoryError) as error:
        call()
    assert str(error.value) == (message or LAYOUT_MEMORY)
    allocation_limit(limit + 1)
    call()  # one byte more is enough


def bits(a):
    return np.asarray(a, dtype=np.float64).view(np.uint64)


def same(a, b):
    return a.shape == b.shape and np.array_equal(bits(a), bits(b))


def read_only(a):
    a = np.array(a)
    a.flags.writeable = False
    return a


def unaligned(a):
    a = np.asarray(a, dtype=np.float64)
    buffer = np.zeros(a.nbytes + 1, np.uint8)
    out = np.frombuffer(buffer.data, dtype=np.float64, count=a.size, offset=1).reshape(a.shape)
    out[...] = a
    return out


RNG = np.random.default_rng(5)
NON_SYMMETRIC = RNG.uniform(0.5, 2, (6, 6))
MATCHES = RNG.permutation(np.unique(np.column_stack([RNG.integers(0, 6, 15), RNG.integers(0, 6, 15)]), axis=0))

DS_FORMS = [
    ("C order", lambda D: np.ascontiguousarray(D)),
    ("Fortran order", np.asfortranarray),
    ("strided view", lambda D: np.repeat(np.repeat(D, 2, axis=0), 3, axis=1)[::2, ::3]),
    ("reversed view", lambda D: np.ascontiguousarray(D[::-1, ::-1])[::-1, ::-1]),
    ("transposed view", lambda D: np.ascontiguousarray(D.T).T),
    ("read-only", read_only),
    ("big-endian", lambda D: D.astype(">f8")),
    ("unaligned", unaligned),
    ("nested lists", lambda D: D.tolist()),
]


@pytest.mark.parametrize("form", [f[1] for f in DS_FORMS], ids=[f[0] for f in DS_FORMS])
def test_distance_matrix_forms_give_the_same_payoff(form):
    DM = NON_SYMMETRIC[::-1].copy()
    expected = tavrin.pairloom(MATCHES, NON_SYMMETRIC, DM, 0.7, 0.8)
    assert same(tavrin.pairloom(MATCHES, form(NON_SYMMETRIC), form(DM), 0.7, 0.8), expected)


def test_integer_distances_are_converted():
    S = tavrin.pairloom(M, WORKED_DS.astype(np.int16), WORKED_DM, 0.5)
    assert same(S, tavrin.pairloom(M, WORKED_DS, WORKED_DM, 0.5))


def test_non_symmetric_distances_follow_the_later_match():
    # For matches p < q the scene distance is DS[s_q, s_p], as in Octave.
    DS = np.array([[0.0, 1.0], [2.0, 0.0]])
    DM = np.array([[0.0, 2.0], [2.0, 0.0]])
    S = tavrin.pairloom([[0, 0], [1, 1]], DS, DM, 1.0)
    assert S[0, 1] == S[1, 0] == 1.0  # DS[1, 0] = 2 = DM: exp(0)
    S = tavrin.pairloom([[1, 1], [0, 0]], DS, DM, 1.0)
    assert S[0, 1] == math.exp(-1.0)  # now DS[0, 1] = 1 (libm's exp, as the core's)


MATCH_FORMS = [
    ("int32", lambda m: m.astype(np.int32)),
    ("uint8", lambda m: m.astype(np.uint8)),
    ("Fortran order", np.asfortranarray),
    ("strided view", lambda m: np.repeat(m, 2, axis=0)[::2]),
    ("list of tuples", lambda m: [tuple(r) for r in m.tolist()]),
    ("read-only", read_only),
    ("float64 whole numbers", lambda m: m.astype(float)),
    ("float32 with negative zeros", lambda m: np.where(m == 0, -0.0, m).astype(np.float32)),
    ("list of floats", lambda m: m.astype(float).tolist()),
]


@pytest.mark.parametrize("form", [f[1] for f in MATCH_FORMS], ids=[f[0] for f in MATCH_FORMS])
def test_match_list_forms_give_the_same_payoff(form):
    expected = tavrin.pairloom(MATCHES, NON_SYMMETRIC, NON_SYMMETRIC.T, 0.7)
    assert same(tavrin.pairloom(form(MATCHES), NON_SYMMETRIC, NON_SYMMETRIC.T, 0.7), expected)


def test_whole_float_indices_are_taken_wherever_indices_are():
    # The candidates of groups, a layout's index arrays and match's candidates.
    S = tavrin.pairloom(MATCHES, NON_SYMMETRIC, NON_SYMMETRIC.T, 0.7)
    found = tavrin.groups(S, candidates=MATCHES.astype(float), min_size=1)
    expected = tavrin.groups(S, candidates=MATCHES, min_size=1)
    assert [g.matches.tolist() for g in found] == [g.matches.tolist() for g in expected]
    floats = tavrin.SparseLayout(*(a.astype(float) if a.dtype == np.int32 else a for a in LAYOUT))
    assert all(np.array_equal(a, b) and a.dtype == b.dtype for a, b in zip(floats, LAYOUT))
    P = np.random.default_rng(8).uniform(size=(12, 3))
    M = np.column_stack([np.arange(12), np.arange(12)])
    assert tavrin.match(P, P, M.astype(float)).selected.tolist() == tavrin.match(P, P, M).selected.tolist()


PAYOFF = RNG.uniform(0, 1, (7, 7))
START = RNG.uniform(0, 1, 7)
A_FORMS = [
    ("Fortran order", np.asfortranarray),
    ("strided view", lambda a: np.repeat(a, 2, axis=-1)[..., ::2]),
    ("read-only", read_only),
    ("big-endian", lambda A: A.astype(">f8")),
    ("unaligned", unaligned),
    ("nested lists", lambda A: A.tolist()),
]


@pytest.mark.parametrize("form", [f[1] for f in A_FORMS], ids=[f[0] for f in A_FORMS])
def test_payoff_matrix_forms_give_the_same_run(form):
    # A non-symmetric payoff: every form must keep rows as rows.
    expected = tavrin.dense_dynamics(PAYOFF, START, toll=0.0, max_iters=50)
    got = tavrin.dense_dynamics(form(PAYOFF), form(START), toll=0.0, max_iters=50)
    assert same(got.population, expected.population)
    assert (got.steps, bits(got.error)) == (expected.steps, bits(expected.error))


def test_dense_run_reads_rows():
    # Strategy i's payoffs are row i: A @ x.
    A = np.array([[0.0, 0.0], [1.0, 0.0]])
    result = tavrin.dense_dynamics(A, [0.5, 0.5], toll=0.0, max_iters=1)
    # Row 1 earns more: the step raises strategy 1.
    assert result.population[1] > result.population[0]


def test_inputs_are_not_modified():
    x = np.array([3.0, -1.0, np.nan])
    A = np.array([[0.0, 1, 2], [1, 0, 3], [2, 3, 0]])
    x_before, A_before = x.copy(), A.copy()
    result = tavrin.dense_dynamics(A, x, toll=1e-9, max_iters=100)
    assert same(x, x_before) and same(A, A_before)
    assert result.population is not x


def test_nan_payoffs_end_the_run():
    # No strategy qualifies: the loop ends without a step.
    with pytest.warns(tavrin.TavrinWarning, match="NaN error"):
        result = tavrin.dense_dynamics([[np.nan]], toll=1e-6, max_iters=10)
    assert result.steps == 0 and np.isnan(result.error)
    with pytest.warns(tavrin.TavrinWarning, match="NaN error"):
        result = tavrin.sparse_dynamics(scipy.sparse.csc_matrix([[np.nan]]), 0, toll=1e-6, max_iters=10)
    assert result.steps == 0 and np.isnan(result.error) and np.isnan(result.energy)


def test_empty_problems():
    assert tavrin.pairloom(np.zeros((0, 2), int), WORKED_DS, WORKED_DM, 0.5).shape == (0, 0)
    assert tavrin.pairloom([], WORKED_DS, WORKED_DM, 0.5).shape == (0, 0)
    result = tavrin.dense_dynamics(np.zeros((0, 0)))
    assert result.population.shape == (0,) and result.steps == 0


WARNED = [
    ("duplicate matches", lambda: tavrin.pairloom([[0, 0], [1, 2], [0, 0], [1, 2]], WORKED_DS, WORKED_DM, 0.5),
     r"matches holds 2 duplicate matches: match 2 names the same scene sample 0 and model sample 0 as match 0\."),
    ("no positive share", lambda: tavrin.dense_dynamics(A2, [0.0, -1.0]), "x has no positive share"),
    ("zero dense payoff", lambda: tavrin.dense_dynamics(np.zeros((3, 3))), "A is zero"),
    ("NaN dense payoff", lambda: tavrin.dense_dynamics([[0, np.nan], [np.nan, 0]]), "ended with a NaN error"),
    ("zero sparse payoff", lambda: tavrin.sparse_dynamics(tavrin.csc_to_layout(np.zeros((3, 3))), 1),
     "A holds no nonzero payoff"),
    ("NaN sparse payoff", lambda: tavrin.sparse_dynamics(scipy.sparse.csc_matrix([[0, np.nan], [np.nan, 0]]), 0),
     "ended with a NaN error"),
]


@pytest.mark.parametrize("call, message", [w[1:] for w in WARNED], ids=[w[0] for w in WARNED])
def test_calls_almost_never_meant_warn(call, message):
    # The result is still computed, as by the plug-ins, which warn alike.
    with pytest.warns(tavrin.TavrinWarning, match=message):
        call()


def test_a_population_that_cannot_be_normalized_warns_once():
    # Its NaN error follows from the start, already warned about, whatever A holds.
    for A in (A2, np.zeros((2, 2)), [[0, np.nan], [np.nan, 0]]):
        with pytest.warns(tavrin.TavrinWarning) as records:
            result = tavrin.dense_dynamics(A, [0.0, -1.0])
        assert [str(r.message) for r in records] == [
            "x has no positive share: the population cannot be normalized, and the population is NaN."]
        assert np.isnan(result.error) and np.isnan(result.population).all()


def test_ordinary_calls_do_not_warn():
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        S = tavrin.pairloom(M, WORKED_DS, WORKED_DM, 0.5)
        tavrin.dense_dynamics(S)
        tavrin.sparse_dynamics(tavrin.csc_to_layout(S), 0)
        tavrin.dense_dynamics(A2, X, max_iters=0)
