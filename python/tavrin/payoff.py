"""The payoff matrix of candidate matches."""

import numpy as np

from . import _core
from ._inputs import MAX_COUNT, as_array, index_array, real_array, real_scalar, square, warn


def pairloom(matches, DS, DM, sigma, min_dist=0.0):
    """Payoff matrix of candidate matches between a scene and a model.

    Two candidate matches p and q earn ``exp(-sigma * (dS - dM)**2)``, where
    dS is the distance between their scene samples and dM the distance
    between their model samples. They earn +0.0 when they conflict (the same
    match, or a shared scene sample or a shared model sample) or when dS or
    dM is below ``min_dist``.

    Parameters
    ----------
    matches : (N, 2) array_like of int
        One candidate match per row: its 0-based scene sample index, then
        its 0-based model sample index. Any integer dtype; floats are
        refused, as are indices outside ``0 .. nS-1`` (scene) and
        ``0 .. nM-1`` (model).
    DS : (nS, nS) array_like of float
        Distances between the scene samples.
    DM : (nM, nM) array_like of float
        Distances between the model samples.
    sigma : float
        Coefficient of the squared distance difference in the exponent
        (used as it is: neither squared nor halved).
    min_dist : float, optional
        Pairs with a scene or model distance below it earn +0.0 (default
        0.0: no pair is filtered by distance). NaN filters nothing.

    Returns
    -------
    S : (N, N) ndarray of float64
        Symmetric bit for bit, with a +0.0 diagonal; ``S[p, q]`` is the
        payoff of matches p and q.

    Notes
    -----
    For matches p < q (positions in ``matches``) the distances read are
    ``DS[s_q, s_p]`` and ``DM[m_q, m_p]``: the row from the later match, the
    column from the earlier one. This is the element that Octave's
    ``pairloom`` reads for the same matrix, so a non-symmetric ``DS`` or
    ``DM`` gives the same ``S`` in both hosts. A Fortran-ordered or a
    symmetric C-ordered float64 matrix is read in place (a C-ordered one is
    first compared with its transpose, bit for bit); any other matrix is
    copied once into column-major order.

    Duplicate matches (the same scene and model sample twice) give a
    :class:`tavrin.TavrinWarning`: both get the same payoffs, so a group can
    select both. NaN distances propagate into the entries that use them. Results equal
    those of Octave's ``pairloom`` bit for bit (which also prints a report;
    this function prints nothing). The computation releases the GIL.

    Examples
    --------
    >>> DS = np.array([[0, 1, 2], [1, 0, 4], [2, 4, 0]])
    >>> DM = np.array([[0, 1.5, 2], [1.5, 0, 3], [2, 3, 0]])
    >>> S = pairloom([[0, 0], [1, 1], [2, 2]], DS, DM, sigma=0.5)
    >>> S[0, 1], S[0, 2]
    (0.8824969025845955, 1.0)
    """
    matches = as_array("matches", matches)
    if matches.ndim == 2 and matches.shape[0] > MAX_COUNT:
        raise ValueError("matches must have fewer than 2^31 rows.")
    if matches.ndim == 1 and matches.size == 0:
        matches = matches.reshape(0, 2)  # [] is an empty match list
    matches = index_array("matches", matches, 2, np.int64)
    if matches.shape[1] != 2:
        raise ValueError(
            f"matches must have shape (N, 2), one (scene, model) pair per row, not {matches.shape}."
        )
    DS = real_array("DS", DS, 2, order="K")
    DM = real_array("DM", DM, 2, order="K")
    square("DS", DS)
    square("DM", DM)
    sigma = real_scalar("sigma", sigma)
    min_dist = real_scalar("min_dist", min_dist)
    S, (duplicates, first, repeat) = _core.build_payoff(matches, DS, DM, sigma, min_dist)
    if duplicates > 0:
        s, m = matches[repeat]
        warn(f"matches holds {duplicates} duplicate match{'' if duplicates == 1 else 'es'}: match {repeat} "
             f"names the same scene sample {s} and model sample {m} as match {first}. Duplicates get the same "
             "payoffs, so a group can select both.")
    return S
