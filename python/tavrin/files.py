"""Point clouds and meshes from PLY, OFF, XYZ and PCD files."""

import os
from dataclasses import dataclass
from typing import Optional, Union

import numpy as np

from . import _core

_FORMATS = ("ply", "off", "xyz", "pcd")


@dataclass(frozen=True, repr=False)
class PointFile:
    """What :func:`read` returns.

    Attributes
    ----------
    points : ndarray of float64, shape (n, 3)
        One vertex per row, x y z, as written (NaN and Inf included).
    faces : ndarray of int64, shape (m, 3)
        One triangle per row: the 0-based rows of ``points`` of its corners;
        polygons are split into fans. Shape (0, 3) without faces.
    normals : ndarray of float64, shape (n, 3), or None
        The normal of each vertex as written; None when the file has none.
    """

    points: np.ndarray
    faces: np.ndarray
    normals: Optional[np.ndarray]

    def __repr__(self) -> str:
        normals = "with normals" if self.normals is not None else "no normals"
        return f"PointFile({len(self.points)} points, {len(self.faces)} triangles, {normals})"


def read(path: Union[str, bytes, os.PathLike], format: Optional[str] = None, *,
         remove_non_finite: bool = False) -> PointFile:
    """The points, triangles and normals of a PLY, OFF, XYZ or PCD file.

    The same reader as Octave's ``tavrin_read``, with the same doubles and
    messages; the faces are 0-based here.

    Parameters
    ----------
    path : str, bytes or path-like
        The file; it is only opened for reading. Any name the system
        takes: a str is encoded as ``os.fsencode`` does (names that are
        not UTF-8 included), bytes are passed as they are.
    format : {"ply", "off", "xyz", "pcd"} or None
        The file's format (any case). None: told by the name's extension
        (.ply, .off, .xyz, .pcd, any case), else by the first line (PLY,
        OFF and PCD files name themselves).
    remove_non_finite : bool
        Drop the vertices with a NaN or Inf coordinate (with their normals,
        and the faces that name them; the other faces renumbered), as
        Open3D's readers do. Default False: every vertex as written.

    Formats
    -------
    ply
        ascii, binary_little_endian, binary_big_endian; properties of any
        type (char ... double, int8 ... float64). x, y, z (and nx, ny, nz
        where all three are there) of the vertex element, the
        vertex_indices (or vertex_index) list of the face element; other
        elements and properties are read past.
    off
        OFF, NOFF, COFF, STOFF and their combinations (colours and texture
        coordinates read past), faces of any size, ``#`` comments. Not
        binary OFF, nor 4OFF or nOFF.
    xyz
        One point a line, numbers separated by blanks or commas: 3 columns
        (x y z) or 6 (x y z nx ny nz), the same on every line; blank lines
        and ``#`` comments skipped.
    pcd
        Version 0.7, DATA ascii or binary: x y z, and normal_x normal_y
        normal_z where all three are there. Not DATA binary_compressed.

    Polygons of k > 3 vertices v0..v(k-1) become the fan (v0, v1, v2),
    (v0, v2, v3), ...; faces of fewer than three vertices give no
    triangle. Coordinates are read as written, NaN and Inf included (an
    organised PCD marks missing points with NaN): :func:`tavrin.match`
    refuses them, so drop them with ``remove_non_finite=True``. Text numbers are
    rounded to the nearest double.

    Returns
    -------
    PointFile
        ``points``, ``faces``, ``normals``.

    Raises
    ------
    OSError
        The file cannot be opened or read (FileNotFoundError,
        PermissionError, IsADirectoryError where they apply; also for a
        path that is not a regular file).
    ValueError
        Its contents do not follow the format, or its format cannot be
        told; the message names the file and the line or byte
        (``"scan.ply: line 12: 'x1' is not a number (...)"``). A header
        that declares more than the file's bytes can hold fails before
        anything is allocated.
    MemoryError
        The arrays of a well-formed file do not fit.
    KeyboardInterrupt
        Ctrl-C during the read ends it at once.

    Example
    -------
    >>> scan = tavrin.read("examples/data/scan_a.ply")   # doctest: +SKIP
    >>> scan.points.shape                                 # doctest: +SKIP
    (5410, 3)
    """
    name = os.fsencode(os.fspath(path))
    if format is None:
        fmt = ""
    elif isinstance(format, str) and format.lower() in _FORMATS:
        fmt = format.lower()
    else:
        raise ValueError("format must be 'ply', 'off', 'xyz' or 'pcd'.")
    points, faces, normals = _core.read_point_file(name, fmt, bool(remove_non_finite))
    return PointFile(points, faces, normals)
