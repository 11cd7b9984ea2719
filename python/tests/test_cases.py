"""The shared case table: the package's results bit for bit against the
worked examples' known doubles and against the Octave plug-ins."""

import pytest

import exchange
import tavrin
from cases import CASES

IDS = [case["id"] for case in CASES]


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
        pytest.skip("Octave has no tavrin_groups on its path")
    assert sorted(got) == sorted(octave)
    for name in got:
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
