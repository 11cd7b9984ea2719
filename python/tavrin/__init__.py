"""tavrin: consistent matches between two shapes, over the toolbox's C++ cores.

Given candidate correspondences ("matches") between the samples of a scene
and of a model, choose a mutually consistent group of them with
infection-immunization dynamics:

- :func:`pairloom` builds the N-by-N payoff matrix of N candidate matches,
  :func:`pairloom_sparse` the same payoff straight into a sparse matrix,
  :func:`distances` the distance matrices they take, from coordinates;
- :func:`dense_dynamics` runs the dynamics on a dense payoff matrix;
- :func:`sparse_dynamics` runs them on a sparse one from one start strategy;
- :func:`csc_to_layout`, :func:`layout_to_csc` and :class:`SparseLayout`
  convert between SciPy's CSC matrices and the sparse solver's layout;
- :func:`candidates` proposes matches by nearest descriptors, and
  :func:`groups` extracts consistent groups one after another.
- :func:`read` reads points, triangles and normals from PLY, OFF, XYZ and
  PCD files.
- :func:`features` describes point clouds (oriented normals and FPFH
  descriptors), :func:`downsample` thins them to voxel keypoints.
- :func:`geodesics` gives geodesic distances on triangle meshes,
  :func:`samples` farthest-point samples and their distance matrix, and
  :func:`signatures` heat and wave kernel signatures (descriptors that
  survive bending).
- :func:`correspond` maps one mesh onto another of the same body in
  another pose (by geodesic consistency), :func:`map_error` measures a map
  by the normalized geodesic error.

Results are the same doubles, bit for bit, as those of the Octave plug-ins
(pairloom, tavrin, tavrin_sparse, sparse_payoff_layout) on the same inputs.
Indices are 0-based. Every computation releases the GIL.

Example::

    import numpy as np, tavrin
    S = tavrin.pairloom(matches, DS, DM, sigma=400, min_dist=0.05)
    selected = matches[tavrin.dense_dynamics(S).support]
"""

import importlib.util as _util
import os as _os

# The compiled module sits beside these files only in a built or installed
# package: the source folder (python/tavrin) has none, and importing it
# would otherwise end in a puzzling message about a circular import.
if _util.find_spec(__name__ + "._core") is None:
    raise ImportError(
        f"tavrin: no compiled module tavrin._core in {_os.path.dirname(_os.path.abspath(__file__))} (the "
        "source folder holds none): put the built package on the path (sys.path.insert(0, 'build/python') "
        "after ./scripts/demo.sh or scripts/build.sh) or install it (doc/install.md).")

del _util, _os

from ._inputs import TavrinWarning
from .dynamics import DEFAULT_MAX_ITERS, DEFAULT_TOLL, DynamicsResult, dense_dynamics, sparse_dynamics
from .layout import SparseLayout, csc_to_layout, layout_to_csc
from .grouping import Group, GroupExtraction, candidates, groups
from .payoff import distances, pairloom, pairloom_sparse
from .registration import MatchResult, PoseGroup, match
from .files import PointFile, read
from .features import downsample, features
from .mesh import Signatures, geodesics, samples, signatures
from .deform import CorrespondResult, correspond, map_error

# The figure of a registration; matplotlib is imported only when it is drawn.
from .plot import plot

try:  # written by the build (setup.py or CMake) from the project's version
    from ._version import __version__
except ImportError:  # pragma: no cover - a source tree without a build
    __version__ = "unknown"

__all__ = [
    "pairloom",
    "pairloom_sparse",
    "distances",
    "dense_dynamics",
    "sparse_dynamics",
    "DynamicsResult",
    "SparseLayout",
    "csc_to_layout",
    "layout_to_csc",
    "groups",
    "candidates",
    "match",
    "MatchResult",
    "PoseGroup",
    "Group",
    "GroupExtraction",
    "TavrinWarning",
    "DEFAULT_TOLL",
    "DEFAULT_MAX_ITERS",
    "read",
    "PointFile",
    "features",
    "downsample",
    "geodesics",
    "samples",
    "signatures",
    "Signatures",
    "plot",
    "correspond",
    "map_error",
    "CorrespondResult",
]
