"""The package as a typed library: every public function and class carries
type hints, the package ships its py.typed marker, and every result prints
as a line or two (sizes, status, key figures), never as whole arrays."""

import inspect
import re
import typing
from pathlib import Path

import numpy as np
import pytest

import tavrin

PUBLIC = [getattr(tavrin, name) for name in tavrin.__all__ if callable(getattr(tavrin, name))]


def _functions(obj):
    """obj itself, or a class's own public methods and properties."""
    if not inspect.isclass(obj):
        return [obj]
    members = []
    for name, member in vars(obj).items():
        if name.startswith("_") and name not in ("__init__", "__iter__", "__len__", "__getitem__", "__repr__"):
            continue
        if isinstance(member, property):
            members.append(member.fget)
        elif inspect.isfunction(member):
            members.append(member)
    return members


def _untyped(function):
    hints = typing.get_type_hints(function)
    names = [p.name for p in inspect.signature(function).parameters.values() if p.name not in ("self", "cls")]
    return [name for name in names + ["return"] if name not in hints]


@pytest.mark.parametrize("obj", PUBLIC, ids=[getattr(o, "__name__", repr(o)) for o in PUBLIC])
def test_public_functions_and_classes_carry_type_hints(obj):
    if inspect.isclass(obj) and issubclass(obj, Warning):
        return
    untyped = [f.__qualname__ for f in _functions(obj) if _untyped(f)]
    assert untyped == []
    if inspect.isclass(obj) and hasattr(obj, "__dataclass_fields__"):
        assert set(typing.get_type_hints(obj)) >= set(obj.__dataclass_fields__), obj.__name__


def test_the_installed_package_has_its_typed_marker():
    assert (Path(tavrin.__file__).parent / "py.typed").is_file()


def _results():
    rng = np.random.default_rng(4)
    P = rng.uniform(size=(300, 3))
    M = np.column_stack([np.arange(300), np.arange(300)])
    S = tavrin.pairloom(M[:200], tavrin.distances(P), tavrin.distances(P), 50.0, 0.01)
    layout = tavrin.csc_to_layout(S)
    found = tavrin.groups(S, candidates=M[:200], max_groups=2, min_size=1)
    return {
        "dense": tavrin.dense_dynamics(S),
        "sparse": tavrin.sparse_dynamics(layout, 0),
        "layout": layout,
        "extraction": found,
        "group": found[0],
        "match": tavrin.match(P, P, M),
    }


RESULTS = _results()
EXPECTED = {
    "dense": r"DynamicsResult\(200 of 200 strategies selected, \d+ steps, error [0-9.e+-]+\)",
    "sparse": r"DynamicsResult\(200 of 200 strategies selected, \d+ steps, error [0-9.e+-]+, energy [0-9.]+\)",
    "layout": r"SparseLayout\(n=200, nnz=39800\)",
    "extraction": r"GroupExtraction\(\d groups? of sizes \[200(, \d+)?\], stop '\w+', \d+ remaining, [0-9.e+-]+ s\)",
    "group": r"Group\(200 matches, payoff [0-9.]+, \d+ steps, error [0-9.e+-]+\)",
    "match": r"MatchResult\(status='ok', 300 matches.*\)",
}


@pytest.mark.parametrize("kind", list(EXPECTED))
def test_results_print_as_a_line_or_two(kind):
    text = repr(RESULTS[kind])
    assert re.fullmatch(EXPECTED[kind], text, flags=re.S), text
    assert text.count("\n") <= 1 and len(text) <= 240 and "array" not in text


def test_a_pose_group_prints_as_a_line():
    text = repr(RESULTS["match"].groups[0])
    assert text.startswith("PoseGroup(") and "\n" not in text and "array" not in text and len(text) <= 240


@pytest.mark.parametrize("obj", PUBLIC, ids=[getattr(o, "__name__", repr(o)) for o in PUBLIC])
def test_help_opens_with_a_short_signature(obj):
    # Annotations stay the names written (ArrayLike, Optional[float]), not
    # NumPy's expanded unions.
    import pydoc
    text = pydoc.render_doc(obj, renderer=pydoc.plaintext)
    assert "numpy._typing" not in text and "_SupportsArray" not in text
    longest = max(text.splitlines(), key=len)
    assert len(longest) < 1200, longest[:200]
