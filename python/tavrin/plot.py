"""The figure of a registration, with matplotlib (an optional dependency)."""

from typing import Any, Optional

import numpy as np
from numpy.typing import ArrayLike

from .deform import CorrespondResult
from .plot_correspondence import plot_correspondence
from .registration import MatchResult

_GROUP_COLOURS = [(0.00, 0.45, 0.74), (0.85, 0.33, 0.10), (0.93, 0.69, 0.13), (0.49, 0.18, 0.56),
                  (0.47, 0.67, 0.19), (0.30, 0.75, 0.93), (0.64, 0.08, 0.18), (0.50, 0.50, 0.50)]
_SCENE = (0.4, 0.4, 0.4)
_MODEL = (0.15, 0.3, 0.85)
_RIGHT = (0.1, 0.65, 0.1)
_WRONG = (0.9, 0.1, 0.1)


def _pyplot():
    try:
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError("tavrin.plot needs matplotlib: install Debian's python3-matplotlib "
                          "(or the extra tavrin[plot]).") from e
    return plt


def _points(name, value):
    a = np.asarray(value)
    if a.dtype.kind not in "iuf" or a.ndim != 2 or a.shape[0] == 0 or a.shape[1] not in (2, 3):
        raise ValueError(f"{name} must be a real (n, 2) or (n, 3) array, one sample per row, "
                         f"as given to tavrin.match.")
    a = a.astype(np.float64)
    if not np.isfinite(a).all():
        raise ValueError(f"{name} must hold finite numbers.")
    return a


def _spaced(n, m):
    """m of the indices 0..n-1, evenly spaced (distinct, since m <= n)."""
    if m <= 0:
        return np.zeros(0, np.int64)
    return np.unique(np.floor(np.linspace(0, n - 1, m) + 0.5).astype(np.int64))


def _lines_drawn(result, candidates, budget):
    """The selected matches first, then the groups' other members in group
    order, each an evenly spaced subset when the budget runs short."""
    K = len(result.selected)
    chosen = _spaced(K, min(K, budget))
    budget -= len(chosen)
    if candidates is None:
        return chosen, [np.zeros((0, 2), np.int64) for _ in result.groups]
    selected = set(result.selected.tolist())
    others = [np.array([k for k in g.matches.tolist() if k not in selected], np.int64) for g in result.groups]
    owner = np.repeat(np.arange(len(others)), [len(o) for o in others])
    members = np.concatenate(others) if others else np.zeros(0, np.int64)
    keep = _spaced(len(members), min(len(members), budget))
    return chosen, [candidates[members[keep[owner[keep] == g]]] for g in range(len(others))]


def _segments(ax, P, B, pairs, colour, width):
    """One line for all the segments, NaN between them."""
    pairs = np.asarray(pairs, np.int64).reshape(-1, 2)
    coords = []
    for c in range(P.shape[1]):
        v = np.full((len(pairs), 3), np.nan)
        v[:, 0] = P[pairs[:, 0], c]
        v[:, 1] = B[pairs[:, 1], c]
        coords.append(np.append(v.ravel(), np.nan))
    return ax.plot(*coords, "-", color=colour, linewidth=width)[0]


def _scatter(ax, X, marker, colour, size):
    return ax.plot(*X.T, marker, color=colour, markersize=size, linestyle="none")[0]


def _finish(ax, X):
    low, high = X.min(axis=0), X.max(axis=0)
    pad = 0.05 * max((high - low).max(), np.spacing(np.abs(np.r_[low, high]).max()))
    ax.set_xlim(low[0] - pad, high[0] + pad)
    ax.set_ylim(low[1] - pad, high[1] + pad)
    if X.shape[1] == 3:
        ax.set_zlim(low[2] - pad, high[2] + pad)
        ax.set_box_aspect(tuple(high - low + 2 * pad))
    else:
        ax.set_aspect("equal")
    ax.tick_params(labelsize=8)


def plot(result: MatchResult, P: ArrayLike, Q: ArrayLike, *meshes: ArrayLike, candidates: Optional[ArrayLike] = None,
         ax: Optional[Any] = None, max_lines: int = 200, title: Optional[str] = None,
         correct: Optional[ArrayLike] = None, top_view: bool = False, **more: Any) -> Any:
    """The figure of a registration: the matches, and the model moved by the pose.

    Two panels, as Octave's ``tavrin_plot`` draws them:

    - the scene, and the model set beside it (brought into the scene's
      frame by the pose when there is one, then shifted to the right of
      the scene), one line per match: each group's matches thin in the
      group's colour, the selected matches thick on top (black, or green
      where right and red where wrong with ``correct``). Right matches of
      a good pose are parallel lines; wrong ones cross them;
    - the scene, and the model moved by the pose onto it, the model
      samples of the selected matches highlighted.

    Needs matplotlib (Debian's ``python3-matplotlib``, or the extra
    ``tavrin[plot]``), imported only when called.

    Parameters
    ----------
    result : MatchResult
        What :func:`tavrin.match` returned.
    P, Q : (nS, d) and (nM, d) array_like, d = 2 or 3
        The scene and model samples given to it.
    candidates : (N, 2) array_like of int, optional
        The candidate matches given to it, 0-based: the groups' matches
        index them, so without them only the selected matches are drawn;
        default ``result.candidates`` where the result holds them.
    ax : Axes, or a pair of Axes, optional
        Where to draw: one Axes takes the matches panel only, two take one
        panel each (3-D Axes, ``projection="3d"``, for points of 3
        coordinates unless ``top_view``). Default a new figure.
    max_lines : int
        The most match lines drawn (default 200): the selected matches
        first, then the other group members, each an evenly spaced subset
        when there are more (the same figure every time).
    title : str, optional
        The matches panel's title; default the groups' sizes and the status.
    correct : (N,) array_like of bool, optional
        Per candidate, whether it is known to be right: colours the
        selected matches green (right) and red (wrong).
    top_view : bool
        Points of 3 coordinates seen from above: drawn in the plane of
        their first two coordinates.

    Returns
    -------
    matplotlib.figure.Figure, or the ``ax`` given.

    Examples
    --------
    >>> import matplotlib; matplotlib.use("Agg")
    >>> import tavrin
    >>> rng = np.random.default_rng(1)
    >>> P = rng.random((60, 3))
    >>> Q = P[:40] - 2
    >>> M = np.column_stack([np.r_[0:40, 40:60], np.r_[0:40, 0:20]])
    >>> fig = tavrin.plot(tavrin.match(P, Q, M), P, Q, candidates=M, correct=np.arange(60) < 40)
    >>> len(fig.axes)                          # fig.savefig("match.png") writes it
    2
    """
    # A result of tavrin.correspond: plot(result, VS, FS, VM, FM, ax=, rival=,
    # title=, view=) draws it by colour transfer (see plot_correspondence).
    if isinstance(result, CorrespondResult):
        return plot_correspondence(result, P, Q, *meshes, ax=ax, title=title, **more)
    if meshes or more:
        raise TypeError("plot takes VS, FS, VM, FM, rival and view only for the result of tavrin.correspond.")
    if not isinstance(result, MatchResult):
        raise TypeError(f"result must be the MatchResult of tavrin.match, not {type(result).__name__}.")
    P = _points("P", P)
    Q = _points("Q", Q)
    if P.shape[1] != Q.shape[1]:
        raise ValueError("Q must have as many columns (coordinates) as P.")
    if isinstance(max_lines, bool) or not isinstance(max_lines, (int, np.integer)) or max_lines < 0:
        raise ValueError(f"max_lines must be a whole number, 0 or more, not {max_lines!r}.")
    if candidates is None:
        candidates = getattr(result, "candidates", None)
    if candidates is not None:
        candidates = np.asarray(candidates)
        if candidates.dtype.kind not in "iu" or candidates.ndim != 2 or candidates.shape[1] != 2:
            raise ValueError("candidates must be an (N, 2) array of sample indices, as given to tavrin.match.")
        members = np.concatenate([result.selected] + [g.matches for g in result.groups])
        if members.size and members.max() >= len(candidates):
            raise ValueError(f"candidates holds {len(candidates)} matches, fewer than the result's indices name.")
    pairs = np.concatenate([result.matches] + ([] if candidates is None else [candidates]))
    if pairs.size and (pairs.min() < 0 or pairs[:, 0].max() >= len(P) or pairs[:, 1].max() >= len(Q)):
        raise ValueError(f"The matches name samples beyond P ({len(P)}) or Q ({len(Q)}): "
                         "give the P, Q and candidates of tavrin.match.")
    if correct is not None:
        correct = np.asarray(correct, dtype=bool).ravel()
        need = max([len(candidates) if candidates is not None else 0, *(result.selected + 1)])
        if len(correct) < need:
            raise ValueError(f"correct must hold one bool per candidate ({need} at least).")

    plt = _pyplot()
    pose = result.R is not None
    if pose:
        home = Q @ result.R.T + result.t
    else:
        home = Q - Q.mean(axis=0) + P.mean(axis=0)
    beside = home.copy()
    beside[:, 0] += P[:, 0].max() - home[:, 0].min() + 0.15 * max(np.ptp(P[:, 0]), np.finfo(float).eps)
    if top_view and P.shape[1] == 3:
        P, home, beside = P[:, :2], home[:, :2], beside[:, :2]
    space = P.shape[1] == 3

    if ax is None:
        fig = plt.figure(figsize=(13, 5.2))
        kind = {"projection": "3d"} if space else {}
        axes = [fig.add_axes([0.05, 0.12, 0.58, 0.76], **kind), fig.add_axes([0.69, 0.12, 0.29, 0.76], **kind)]
        returned = fig
    else:
        axes = list(ax) if isinstance(ax, (list, tuple)) else [ax]
        if not 1 <= len(axes) <= 2:
            raise ValueError("ax must be one Axes or a pair of them.")
        if space and not all(hasattr(a, "set_zlim") for a in axes):
            raise ValueError("Points of 3 coordinates need 3-D Axes (projection='3d'), or top_view=True.")
        returned = ax

    chosen, per_group = _lines_drawn(result, candidates, int(max_lines))
    a = axes[0]
    for g in range(len(per_group) - 1, -1, -1):
        _segments(a, P, beside, per_group[g], _GROUP_COLOURS[g % len(_GROUP_COLOURS)], 0.6)
    shown = result.matches[chosen]
    if correct is None:
        _segments(a, P, beside, shown, (0, 0, 0), 1.5)
    else:
        right = correct[result.selected[chosen]]
        _segments(a, P, beside, shown[right], _RIGHT, 1.5)
        _segments(a, P, beside, shown[~right], _WRONG, 1.5)
    _scatter(a, P, ".", _SCENE, 4)
    _scatter(a, beside, ".", _MODEL, 4)
    _finish(a, np.vstack([P, beside]))
    if title is None:
        sizes = [len(g.matches) for g in result.groups]
        title = (f"{len(sizes)} groups of sizes {sizes}; {len(result.selected)} selected ({result.status})"
                 if sizes else f"no groups ({result.status})")
    a.set_title(title, fontsize=10)
    a.set_xlabel("scene | model beside it", fontsize=9)

    if len(axes) > 1:
        a = axes[1]
        _scatter(a, P, ".", _SCENE, 4)
        if pose:
            _scatter(a, home, "o", _MODEL, 2.5)
            _scatter(a, home[result.matches[:, 1]], ".", _RIGHT, 6)
            a.set_title(f"fitness {result.fitness:.2f}, inlier rmse {result.inlier_rmse:.3g}", fontsize=10)
            _finish(a, np.vstack([P, home]))
        else:
            a.set_title("no pose", fontsize=10)
            _finish(a, P)
        a.set_xlabel("model moved by the pose", fontsize=9)
    return returned
