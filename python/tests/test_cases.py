"""The shared case table: the package's results bit for bit against the
worked examples' known doubles and against the Octave plug-ins."""

import struct

import numpy as np
import pytest

import exchange
import tavrin
from cases import CASES

IDS = [case["id"] for case in CASES]

# Outputs formed by matrix products, which both hosts leave to the BLAS
# library: the same doubles with the same library (Debian's reference BLAS
# gives them bit for bit), within rounding with another. Every other output
# is compared bit for bit.
THROUGH_BLAS = {"dense_payoff", "sparse_payoff"}


def values(hex_strings):
    return np.array([struct.unpack(">d", bytes.fromhex(h))[0] for h in hex_strings])


@pytest.fixture(scope="module")
def python_results():
    return {case["id"]: exchange.run_python(case) for case in CASES}


@pytest.mark.parametrize("case", [c for c in CASES if "expect" in c], ids=lambda c: c["id"])
def test_worked_example(case, python_results):
    got = python_results[case["id"]]
    for name, expected in case["expect"].items():
        assert got[name] == expected, name


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_same_doubles_as_octave(case, python_results, octave_results):
    got = python_results[case["id"]]
    octave = octave_results[case["id"]]
    if "unavailable" in octave:
        pytest.skip(f"Octave has no {case['kind']} on its path")
    assert sorted(got) == sorted(octave)
    for name in got:
        if name in THROUGH_BLAS:
            assert np.allclose(values(got[name]), values(octave[name]), rtol=1e-12, atol=0), name
        else:
            assert got[name] == octave[name], name


@pytest.mark.parametrize("case", [c for c in CASES if c["kind"] == "sparse"], ids=lambda c: c["id"])
def test_layout_through_csc(case, python_results):
    # The same layout whether S arrives dense or as a SciPy CSC matrix.
    layout = exchange.csc_layout(case)
    got = python_results[case["id"]]
    for name in ("rows", "cols", "vals", "lookup"):
        assert exchange.hex_list(getattr(layout, name)) == got[name], name


def test_random_problems_select_groups(python_results):
    # The random problems are worth comparing: they take steps and select
    # groups of more than one strategy.
    for case in CASES:
        if case["kind"] != "pipeline":
            continue
        S = tavrin.pairloom(case["matches"], case["DS"], case["DM"], case["sigma"], case["min_dist"])
        result = tavrin.dense_dynamics(S, toll=case["toll"], max_iters=case["max_iters"])
        assert result.steps > 3 and result.support.size > 3, case["id"]
