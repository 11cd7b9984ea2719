"""The figure of a registration, with matplotlib (an optional dependency)."""

from __future__ import annotations

from typing import Any, Optional, Tuple

import numpy as np
from numpy.typing import ArrayLike

from .deform import CorrespondResult
from .plot_correspondence import plot_correspondence
from .registration import MatchResult

_GROUP_COLOURS = [(0.00, 0.45, 0.74), (0.85, 0.33, 0.10), (0.93, 0.69, 0.13), (0.49, 0.18, 0.56),
                  (0.47, 0.67, 0.19), (0.30, 0.75, 0.93), (0.64, 0.08, 0.18), (0.50, 0.50, 0.50)]
_SCENE = (0.55, 0.55, 0.55)
_MODEL = (0.15, 0.35, 0.85)
_RIGHT = (0.1, 0.65, 0.1)
_WRONG = (0.9, 0.1, 0.1)
_DEFAULT_VIEW = (-37.5, 30.0)   # Octave's default view: azimuth, elevation in degrees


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


def _count(name, value, least):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or value < least:
        raise ValueError(f"{name} must be a whole number, {least} or more, not {value!r}.")
    return int(value)


def _spaced(n, m):
    """m of the indices 0..n-1, evenly spaced (distinct, since m <= n)."""
    if m <= 0:
        return np.zeros(0, np.int64)
    return np.unique(np.floor(np.linspace(0, n - 1, m) + 0.5).astype(np.int64))


def _lines_drawn(result, candidates, budget):
    """Up to two thirds of the budget for the selected matches, the rest for
    the groups' other members in group order (either takes what the other
    leaves), each an evenly spaced subset when the budget runs short."""
    K = len(result.selected)
    selected = set(result.selected.tolist())
    others = [] if candidates is None else [
        np.array([k for k in g.matches.tolist() if k not in selected], np.int64) for g in result.groups]
    rest = sum(len(o) for o in others)
    chosen = _spaced(K, min(K, max(-(-2 * budget // 3), budget - rest)))
    budget -= len(chosen)
    if candidates is None:
        return chosen, [np.zeros((0, 2), np.int64) for _ in result.groups]
    owner = np.repeat(np.arange(len(others)), [len(o) for o in others])
    members = np.concatenate(others) if others else np.zeros(0, np.int64)
    keep = _spaced(len(members), min(len(members), budget))
    return chosen, [candidates[members[keep[owner[keep] == g]]] for g in range(len(others))]


def _owning_group(result, chosen):
    """The first group that holds each selected match chosen, -1 where none does."""
    owner = np.full(len(chosen), -1)
    for g in range(len(result.groups) - 1, -1, -1):
        owner[np.isin(result.selected[chosen], result.groups[g].matches)] = g
    return owner


def _seen_in_plane(X, view):
    """Points in the plane of the figure: of 2 coordinates as they are, in
    space projected as the view (azimuth, elevation in degrees; "top": the
    first two coordinates) sees them, as Octave's tavrin_plot does."""
    if X.shape[1] != 3:
        return X
    if view == "top":
        return X[:, :2].copy()
    az, el = np.radians(view[0]), np.radians(view[1])
    T = np.array([[np.cos(az), np.sin(az), 0.0],
                  [-np.sin(el) * np.sin(az), np.sin(el) * np.cos(az), np.cos(el)]])
    return X @ T.T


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


def _scatter(ax, X, colour):
    return ax.plot(*X.T, ".", color=colour, markersize=2.5, linestyle="none")[0]


def _finish(ax, X):
    low, high = X.min(axis=0), X.max(axis=0)
    pad = 0.05 * max((high - low).max(), np.spacing(np.abs(np.r_[low, high]).max()))
    ax.set_xlim(low[0] - pad, high[0] + pad)
    ax.set_ylim(low[1] - pad, high[1] + pad)
    ax.set_aspect("equal")
    ax.tick_params(labelsize=8)


def plot(result: MatchResult, P: ArrayLike, Q: ArrayLike, *meshes: ArrayLike, candidates: Optional[ArrayLike] = None,
         ax: Optional[Any] = None, max_lines: int = 60, max_points: int = 2000, title: Optional[str] = None,
         correct: Optional[ArrayLike] = None, top_view: bool = False,
         view: Optional[Tuple[float, float]] = None, **more: Any) -> Any:
    """The figure of a registration: the matches, and the model moved by the pose.

    Two panels, as Octave's ``tavrin_plot`` draws them:

    - the scene (grey), and the model (blue) set beside it (brought into
      the scene's frame by the pose when there is one, then shifted to
      the right of the scene), with a subset of the matches, one line
      each: the selected matches on top, in the colour of the group that
      holds them (black when none does; green where right and red where
      wrong with ``correct``), and the groups' other members, which the
      pose rejects, faint in their group's colour. Right matches of a
      good pose are parallel lines; wrong ones cross them;
    - the scene (grey) and the model moved by the pose onto it (blue):
      where the pose is right, the two clouds lie on one surface.

    Both panels are drawn in the plane: points in space as the view sees
    them (default Octave's, azimuth -37.5 and elevation 30 degrees), so
    that the figure reads the same in every backend. Large clouds are
    drawn thinned (``max_points``).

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
        Where to draw (2-D Axes): one Axes takes the matches panel only,
        two take one panel each. Default a new figure.
    max_lines : int
        The most match lines drawn (default 60): up to two thirds of them
        selected matches, the rest the groups' other members (either takes
        what the other leaves), each an evenly spaced subset when there
        are more (the same figure every time).
    max_points : int
        The most points drawn of each cloud (default 2000): an evenly
        spaced subset of the rows when there are more.
    title : str, optional
        The matches panel's title; default the matches selected, the
        status and the number of groups.
    correct : (N,) array_like of bool, optional
        Per candidate, whether it is known to be right: colours the
        selected matches green (right) and red (wrong).
    top_view : bool
        Points of 3 coordinates seen from above: drawn in the plane of
        their first two coordinates.
    view : (azimuth, elevation), optional
        In degrees, as Octave's view takes them, for points of 3
        coordinates; default (-37.5, 30).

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
        return plot_correspondence(result, P, Q, *meshes, ax=ax, title=title, view=view, **more)
    if meshes or more:
        raise TypeError("plot takes VS, FS, VM, FM and rival only for the result of tavrin.correspond.")
    if not isinstance(result, MatchResult):
        raise TypeError(f"result must be the MatchResult of tavrin.match, not {type(result).__name__}.")
    P = _points("P", P)
    Q = _points("Q", Q)
    if P.shape[1] != Q.shape[1]:
        raise ValueError("Q must have as many columns (coordinates) as P.")
    max_lines = _count("max_lines", max_lines, 0)
    max_points = _count("max_points", max_points, 1)
    if view is not None and (np.shape(view) != (2,) or not np.isfinite(np.asarray(view, float)).all()):
        raise ValueError(f"view must be (azimuth, elevation) in degrees, not {view!r}.")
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
    seen = "top" if top_view else (tuple(float(v) for v in view) if view is not None else _DEFAULT_VIEW)
    S, H = _seen_in_plane(P, seen), _seen_in_plane(home, seen)
    B = H.copy()
    B[:, 0] += S[:, 0].max() - H[:, 0].min() + 0.15 * max(np.ptp(S[:, 0]), np.finfo(float).eps)
    shown_P, shown_Q = _spaced(len(P), min(len(P), max_points)), _spaced(len(Q), min(len(Q), max_points))

    if ax is None:
        fig = plt.figure(figsize=(12, 4.8))
        axes = [fig.add_axes([0.05, 0.12, 0.55, 0.76]), fig.add_axes([0.66, 0.12, 0.32, 0.76])]
        returned = fig
    else:
        axes = list(ax) if isinstance(ax, (list, tuple)) else [ax]
        if not 1 <= len(axes) <= 2:
            raise ValueError("ax must be one Axes or a pair of them.")
        if any(getattr(a, "name", "") == "3d" for a in axes):
            raise ValueError("ax must be 2-D Axes: the panels are drawn in the plane, points in space as the "
                             "view sees them.")
        returned = ax

    chosen, per_group = _lines_drawn(result, candidates, max_lines)
    a = axes[0]
    _scatter(a, S[shown_P], _SCENE)
    _scatter(a, B[shown_Q], _MODEL)
    for g in range(len(per_group) - 1, -1, -1):
        # The rejected members faint: their colour mixed with white.
        colour = tuple(0.35 * c + 0.65 for c in _GROUP_COLOURS[g % len(_GROUP_COLOURS)])
        _segments(a, S, B, per_group[g], colour, 0.6)
    shown = result.matches[chosen]
    if correct is None:
        owner = _owning_group(result, chosen)
        for g in [*range(len(result.groups)), -1]:
            colour = _GROUP_COLOURS[g % len(_GROUP_COLOURS)] if g >= 0 else (0, 0, 0)
            _segments(a, S, B, shown[owner == g], colour, 1.5)
    else:
        right = correct[result.selected[chosen]]
        _segments(a, S, B, shown[right], _RIGHT, 1.5)
        _segments(a, S, B, shown[~right], _WRONG, 1.5)
    _finish(a, np.vstack([S, B]))
    if title is None:
        G = len(result.groups)
        title = (f"{len(result.selected)} matches selected ({result.status}), {G} groups" if G
                 else f"no groups ({result.status})")
    a.set_title(title, fontsize=10)
    a.set_xlabel("scene | model beside it", fontsize=9)

    if len(axes) > 1:
        a = axes[1]
        _scatter(a, S[shown_P], _SCENE)
        if pose:
            _scatter(a, H[shown_Q], _MODEL)
            a.set_title(f"the pose: fitness {result.fitness:.2f}, inlier rmse {result.inlier_rmse:.3g}", fontsize=10)
            _finish(a, np.vstack([S, H]))
        else:
            a.set_title("no pose", fontsize=10)
            _finish(a, S)
        a.set_xlabel("scene and model moved by the pose", fontsize=9)
    return returned
