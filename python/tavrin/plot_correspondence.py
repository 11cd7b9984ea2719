"""The figure of a correspondence between meshes (tavrin.correspond), by
colour transfer, with matplotlib (an optional dependency)."""

from __future__ import annotations

from typing import Any, Optional, Sequence

import numpy as np
from numpy.typing import ArrayLike


def _mesh(name_v, V, name_f, F):
    V = np.asarray(V, dtype=np.float64)
    F = np.asarray(F)
    if V.ndim != 2 or V.shape[1] != 3:
        raise ValueError(f"{name_v} must be an (n, 3) vertex array, as given to tavrin.correspond.")
    if F.dtype.kind not in "iu" or F.ndim != 2 or F.shape[1] != 3 or (F.size and (F.min() < 0 or F.max() >= len(V))):
        raise ValueError(f"{name_f} must be an (m, 3) array of 0-based rows of {name_v}, as given to tavrin.correspond.")
    return V, F


def scene_colours(VS: np.ndarray) -> np.ndarray:
    """The scene's coordinates as colours: x, y and z each scaled over the
    scene's bounding box to red, green and blue."""
    low = VS.min(axis=0)
    span = np.maximum(VS.max(axis=0) - low, np.finfo(float).eps)
    return (VS - low) / span


def _draw(ax, V, F, colours, title, view):
    from mpl_toolkits.mplot3d.art3d import Poly3DCollection

    faces = Poly3DCollection(V[F], facecolors=colours[F].mean(axis=1), edgecolors="none")
    ax.add_collection3d(faces)
    low, high = V.min(axis=0), V.max(axis=0)
    middle, half = (low + high) / 2, (high - low).max() / 2
    for set_lim, c in ((ax.set_xlim, 0), (ax.set_ylim, 1), (ax.set_zlim, 2)):
        set_lim(middle[c] - half, middle[c] + half)
    ax.set_box_aspect((1, 1, 1), zoom=1.4)
    # Octave's azimuth counts from the -y axis, matplotlib's from +x.
    ax.view_init(elev=view[1], azim=view[0] - 90)
    ax.set_axis_off()
    ax.set_title(title, fontsize=9)
    return faces


def plot_correspondence(result: Any, VS: ArrayLike, FS: ArrayLike, VM: ArrayLike, FM: ArrayLike, *,
                        ax: Optional[Sequence[Any]] = None, rival: bool = False, title: Optional[str] = None,
                        view: Optional[Sequence[float]] = None) -> Any:
    """A correspondence drawn by colour transfer.

    The scene is drawn with its coordinates as colours (x, y and z scaled
    over its bounding box to red, green and blue) and the model beside it
    with the colour of the scene vertex its map gives each vertex: a right
    map paints the model as the scene; a flip or a wrong part shows as
    colours out of place. Octave's ``tavrin_plot(result, VS, FS, VM, FM)``
    draws the same.

    Parameters
    ----------
    result : CorrespondResult
        What :func:`tavrin.correspond` returned.
    VS, FS, VM, FM : array_like
        The meshes given to it (faces 0-based).
    ax : pair of 3-D Axes, optional
        Where to draw the scene and the model; default a new figure.
    rival : bool
        Draw the rival map of a "weak" result instead of the best.
    title : str, optional
        The model panel's title; default names the status.
    view : (azimuth, elevation), optional
        In degrees, as Octave's view takes them; default (15, 15), as
        Octave's figure of a correspondence.

    Returns
    -------
    matplotlib.figure.Figure
    """
    from .plot import _pyplot

    VS, FS = _mesh("VS", VS, "FS", FS)
    VM, FM = _mesh("VM", VM, "FM", FM)
    mapped = np.asarray(result.rival_map if rival else result.map)
    if mapped.size == 0:
        raise ValueError(f"The result holds no map (status {result.status}): nothing to draw.")
    if mapped.shape != (len(VM),) or mapped.min() < 0 or mapped.max() >= len(VS):
        raise ValueError("The map must hold one row of VS per row of VM.")
    plt = _pyplot()
    if ax is None:
        fig = plt.figure(figsize=(10, 5))
        ax = [fig.add_subplot(1, 2, 1, projection="3d"), fig.add_subplot(1, 2, 2, projection="3d")]
        fig.subplots_adjust(left=0, right=1, bottom=0, top=0.95, wspace=0)
    fig = ax[0].figure
    view = (15.0, 15.0) if view is None else tuple(float(v) for v in view)
    C = scene_colours(VS)
    _draw(ax[0], VS, FS, C, "scene: coordinates as colours", view)
    _draw(ax[1], VM, FM, C[mapped], title or f"model, coloured through the map ({result.status})", view)
    return fig
