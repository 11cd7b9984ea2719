"""tavrin.plot: the figure of a registration, drawn with matplotlib's Agg
backend for points of 2 and 3 coordinates; a clear message without
matplotlib."""

import doctest
import importlib
import os
import subprocess
import sys
from dataclasses import replace

import numpy as np
import pytest

import tavrin

matplotlib = pytest.importorskip("matplotlib", reason="python3-matplotlib is not installed")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n"


def problem(d):
    """60 scene samples, 40 of them moved as the model; 40 right and 20 wrong candidates."""
    rng = np.random.default_rng(1)
    P = rng.random((60, d))
    a = 0.5
    R = np.array([[np.cos(a), -np.sin(a)], [np.sin(a), np.cos(a)]])
    if d == 3:
        R = np.block([[R, np.zeros((2, 1))], [np.zeros((1, 2)), np.ones((1, 1))]])
    Q = (P[:40] - 2) @ R
    M = np.column_stack([np.r_[0:40, 40:60], np.r_[0:40, 0:20]])
    return P, Q, M, tavrin.match(P, Q, M)


def segments(line):
    """The segments one line object draws: its points less the NaN separators, in pairs."""
    return np.count_nonzero(~np.isnan(np.asarray(line.get_xdata(), float))) // 2


@pytest.mark.parametrize("d, top_view", [(2, False), (3, False), (3, True)])
def test_draws_both_panels_and_saves_a_png(tmp_path, d, top_view):
    P, Q, M, r = problem(d)
    assert r.status == "ok"
    fig = tavrin.plot(r, P, Q, candidates=M, correct=np.arange(60) < 40, title="sixty", top_view=top_view)
    try:
        first, second = fig.axes
        assert first.get_title() == "sixty"
        # Both panels in the plane, points in space as the view sees them.
        assert first.name == second.name == "rectilinear"
        # The scene's and the model's points, the group lines (one per
        # group), then the right and wrong selected matches on top.
        lines = first.get_lines()
        assert len(lines) == len(r.groups) + 4
        right, wrong = lines[len(r.groups) + 2], lines[len(r.groups) + 3]
        assert (segments(right), segments(wrong)) == (40, 0)
        # The pose moves model sample m onto scene sample m.
        scene, moved = second.get_lines()
        for get in ("get_xdata", "get_ydata"):
            np.testing.assert_allclose(getattr(moved, get)(), getattr(scene, get)()[:40], atol=1e-12)
        if top_view:
            np.testing.assert_array_equal(scene.get_ydata(), P[:, 1])
        target = tmp_path / "match.png"
        fig.savefig(target)
        assert target.read_bytes()[:8] == PNG
    finally:
        plt.close(fig)


def test_line_budget_and_given_axes():
    P, Q, M, r = problem(2)
    fig, ax = plt.subplots()
    try:
        # Without candidates only the selected matches, at most max_lines.
        assert tavrin.plot(r, P, Q, ax=ax, max_lines=5, max_points=7) is ax
        G = len(r.groups)
        lines = ax.get_lines()
        assert len(lines[0].get_xdata()) == 7
        assert [segments(line) for line in lines[2:2 + G]] == [0] * G
        assert sum(segments(line) for line in lines[2 + G:]) == 5
        ax.clear()
        # The budget: up to two thirds selected, the rest the groups' other
        # members (here 20 of the group's 40 left out of the selection).
        half = replace(r, selected=r.selected[:20], matches=r.matches[:20])
        tavrin.plot(half, P, Q, candidates=M, ax=ax, max_lines=9)
        lines = ax.get_lines()
        assert (sum(segments(line) for line in lines[2 + G:]), sum(segments(line) for line in lines[2:2 + G])) \
            == (6, 3)
        ax.clear()
        # The candidates a result holds stand for those not given.
        held = replace(r)
        object.__setattr__(held, "candidates", M[:3])
        with pytest.raises(ValueError, match="fewer than the result's indices"):
            tavrin.plot(held, P, Q, ax=ax)
        ax.clear()
        tavrin.plot(r, P, Q, candidates=M, ax=ax, max_lines=0)
        assert all(segments(line) == 0 for line in ax.get_lines()[2:])
        with pytest.raises(ValueError, match="must be 2-D Axes"):
            tavrin.plot(*problem(3)[3:], *problem(3)[:2], ax=fig.add_subplot(projection="3d"))
    finally:
        plt.close(fig)


def test_without_a_pose():
    # A result without a pose draws the model beside the scene all the same.
    P, Q, M, r = problem(2)
    fig = tavrin.plot(replace(r, R=None, t=None), P, Q, candidates=M)
    try:
        assert fig.axes[1].get_title() == "no pose"
    finally:
        plt.close(fig)
    # So does one without candidates, hence without groups.
    none = np.zeros((0, 2), int)
    with pytest.warns(tavrin.TavrinWarning):
        r = tavrin.match(P, Q, none)
    fig = tavrin.plot(r, P, Q, candidates=none)
    try:
        assert fig.axes[0].get_title() == "no groups (none)"
        assert all(segments(line) == 0 for line in fig.axes[0].get_lines()[2:])
    finally:
        plt.close(fig)


@pytest.mark.parametrize("change, message", [
    (dict(result="r"), "must be the MatchResult"),
    (dict(Q=np.zeros((40, 1))), "Q must be a real"),
    (dict(candidates=np.zeros((10, 3), int)), r"candidates must be an \(N, 2\)"),
    (dict(candidates=np.zeros((10, 2), int)), "fewer than the result's indices"),
    (dict(P=np.zeros((30, 2))), "name samples beyond P"),
    (dict(max_lines=-1), "max_lines must be a whole number"),
    (dict(max_points=0), "max_points must be a whole number"),
    (dict(view=(1, 2, 3)), "view must be"),
    (dict(correct=[True] * 5), "one bool per candidate"),
])
def test_bad_calls(change, message):
    P, Q, M, r = problem(2)
    args = dict(result=r, P=P, Q=Q, candidates=M)
    args.update(change)
    with pytest.raises((ValueError, TypeError), match=message):
        tavrin.plot(args.pop("result"), args.pop("P"), args.pop("Q"), **args)


def test_without_matplotlib_says_what_to_install(monkeypatch):
    P, Q, M, r = problem(2)
    for name in [m for m in sys.modules if m == "matplotlib" or m.startswith("matplotlib.")]:
        monkeypatch.setitem(sys.modules, name, None)
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    with pytest.raises(ImportError, match="python3-matplotlib"):
        tavrin.plot(r, P, Q)


def test_the_package_imports_without_matplotlib():
    code = "import sys; sys.modules['matplotlib'] = None; import tavrin; print(callable(tavrin.plot))"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60,
                         env={**os.environ, "PYTHONPATH": os.pathsep.join(p for p in sys.path if p)})
    assert run.returncode == 0 and run.stdout.strip() == "True", run.stderr


def test_docstring_example_runs():
    module = importlib.import_module("tavrin.plot")
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert tried > 0 and failures == 0
    plt.close("all")
