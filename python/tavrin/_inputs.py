"""Conversion of user arguments into what the compiled module takes.

Every function converts once, copies only when the array is not already in
the required form, and raises TypeError (wrong kind of value) or ValueError
(right kind, wrong shape or value) with a message naming the argument.
"""

import math
import numbers
import operator
import os
import sys
import warnings

import numpy as np
import scipy.sparse

from . import _core

# Largest count a 32-bit signed size holds.
MAX_COUNT = 2**31 - 1


def as_array(name, value):
    """value as an ndarray, without copying an ndarray."""
    if isinstance(value, np.ndarray):
        return value
    try:
        return np.asarray(value)
    except (TypeError, ValueError) as error:
        raise TypeError(f"{name} must be an array of numbers ({error}).") from None


def real_array(name, value, ndim, order="C"):
    """value as an aligned float64 array of ndim dimensions.

    order "C": C-contiguous; "K": any strides (the caller reads them).
    Integer, unsigned and floating inputs are converted; booleans, complex
    numbers, strings and objects are refused.
    """
    a = as_array(name, value)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not {_kind(a)}.")
    _check_ndim(name, a, ndim)
    requirements = ["A", "C"] if order == "C" else ["A"]
    return np.require(a, dtype=np.float64, requirements=requirements)


def index_array(name, value, ndim, dtype):
    """value as an aligned C-contiguous integer array of dtype (int32 or int64).

    Integer inputs, and real inputs whose every value is a whole number
    (0.0, 1.0, ...), are taken; values that do not fit dtype are refused
    (ValueError), as are non-whole, NaN and infinite values (ValueError)
    and booleans (TypeError: a mask, not a list of indices).
    """
    a = as_array(name, value)
    if a.dtype.kind == "f":
        _check_ndim(name, a, ndim)
        return _whole_numbers(name, a, dtype)
    if a.dtype.kind not in "iu":
        hint = " (a mask: np.flatnonzero gives its indices)" if a.dtype.kind == "b" else ""
        raise TypeError(f"{name} must hold integers, not {_kind(a)}{hint}.")
    _check_ndim(name, a, ndim)
    if a.dtype != dtype and a.size > 0:
        info = np.iinfo(dtype)
        low, high = int(a.min()), int(a.max())  # Python ints: exact comparisons
        if low < info.min or high > info.max:
            bad = low if low < info.min else high
            raise ValueError(f"{name} holds {bad}, outside the range of {np.dtype(dtype).name}.")
    return np.require(a, dtype=dtype, requirements=["A", "C"])


def _whole_numbers(name, a, dtype):
    """The floating array a as dtype, when every value converts exactly."""
    whole = np.isfinite(a)
    whole[whole] = np.floor(a[whole]) == a[whole]
    if not whole.all():
        where = tuple(int(i) for i in np.argwhere(~whole)[0])
        raise ValueError(f"{name} must hold whole numbers (indices): {name}{_at(where)} is {float(a[where])!r}.")
    info = np.iinfo(dtype)
    # Both bounds are powers of two, exact as doubles: [min, max + 1).
    inside = (a >= float(info.min)) & (a < float(info.max + 1))
    if not inside.all():
        where = tuple(int(i) for i in np.argwhere(~inside)[0])
        raise ValueError(f"{name} holds {float(a[where])!r}, outside the range of {np.dtype(dtype).name}.")
    return np.require(a.astype(dtype), requirements=["A", "C"])


def transpose_hint(shape_a, shape_b, a, b, item):
    """For 2-D arrays named a and b, one item per row, whose column counts
    must agree and do not: " (one ITEM per row: transpose A?)", naming the
    one array or both whose transpose mends the call, or "". Only an array
    with fewer rows than columns is named (items given one per column look
    like that where there are more items than coordinates); the same rule as
    the Octave entries'."""
    (rows_a, cols_a), (rows_b, cols_b) = shape_a, shape_b
    wide_a, wide_b = rows_a < cols_a, rows_b < cols_b
    if wide_a and rows_a == cols_b:
        which = a
    elif wide_b and cols_a == rows_b:
        which = b
    elif wide_a and wide_b and rows_a == rows_b:
        which = f"{a} and {b}"
    else:
        return ""
    return f" (one {item} per row: transpose {which}?)"


def is_feature(value):
    """Whether descriptor_array takes value as a Feature (descriptors one
    per column in its .data)."""
    return not isinstance(value, np.ndarray) and hasattr(value, "data") and not scipy.sparse.issparse(value)


def _at(where):
    return "[" + ", ".join(str(i) for i in where) + "]"


def points_array(name, value, order="K"):
    """Points, one per row, as a float64 array (see real_array for order).

    Anything that carries its points as ``.points`` (an Open3D PointCloud,
    whose ``np.asarray(cloud.points)`` is its (n, 3) array) is taken as
    those points; open3d itself is never imported.
    """
    if not isinstance(value, np.ndarray) and hasattr(value, "points"):
        value = as_array(name, value.points)
    return real_array(name, value, 2, order)


def vertex_array(name, value, rows, counted):
    """Vertices, one per row, as a Fortran-ordered finite float64 (n, 3)
    array. rows names their count in the shape the message asks for ("n",
    "nV"); counted: the transpose hint says how many vertices the
    transpose would pass."""
    a = real_array(name, value, 2, order="K")
    if a.shape[1] != 3:
        many = f"{a.shape[1]} " if counted else ""
        hint = f"; transpose it ({name}.T) to pass {many}vertices given one per column" if a.shape[0] == 3 else ""
        raise ValueError(f"{name} must have one vertex per row, shape ({rows}, 3), not {a.shape}{hint}.")
    if not np.isfinite(a).all():
        bad = int(np.flatnonzero(~np.isfinite(a).all(axis=1))[0])
        raise ValueError(f"{name} must not hold NaN or Inf; row {bad} does.")
    return np.asfortranarray(a)


def descriptor_array(name, value):
    """Descriptors, one per row, as a C-contiguous float64 (n, D) array.

    Anything that carries its descriptors as a (D, n) ``.data`` array, one
    per column (an Open3D Feature, as its FPFH features come), is taken as
    that array transposed; open3d itself is never imported.
    """
    if is_feature(value):
        data = as_array(name, value.data)
        if data.ndim != 2:
            raise ValueError(f"{name}.data must be a (D, n) array, one descriptor per column, "
                             f"not shape {data.shape}.")
        value = data.T
    return real_array(name, value, 2)


def square(name, a):
    """Raises ValueError unless the 2-D array a is square; returns its size."""
    if a.shape[0] != a.shape[1]:
        raise ValueError(f"{name} must be a square matrix, not {a.shape[0]}x{a.shape[1]}.")
    if a.shape[0] > MAX_COUNT:
        raise ValueError(f"{name} must have fewer than 2^31 rows.")
    return a.shape[0]


def real_scalar(name, value, allow_nan=True, minimum=None):
    """value as a Python float; any real number, including 0-d arrays."""
    if isinstance(value, np.ndarray):
        if value.ndim != 0:
            raise TypeError(f"{name} must be a real number, not an array of shape {value.shape}.")
        value = value[()]
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}.")
    result = float(value)
    if not allow_nan and math.isnan(result):
        raise ValueError(f"{name} must not be NaN.")
    if minimum is not None and result < minimum:
        raise ValueError(f"{name} must be at least {minimum}, not {result!r}.")
    return result


def count(name, value, low=0, high=MAX_COUNT):
    """value as a Python int in low..high (integers only, no floats)."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be an integer, not bool.")
    try:
        result = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}.") from None
    if not low <= result <= high:
        raise ValueError(f"{name} must lie between {low} and {high}, not {result}.")
    return result


def _check_ndim(name, a, ndim):
    if a.ndim != ndim:
        shape = "a vector" if ndim == 1 else "a matrix" if ndim == 2 else f"{ndim}-D"
        raise ValueError(f"{name} must be {shape} ({ndim}-D), not {a.ndim}-D with shape {a.shape}.")


def _kind(a):
    names = {"b": "booleans", "c": "complex numbers", "U": "strings", "S": "bytes", "O": "objects"}
    return names.get(a.dtype.kind, f"dtype {a.dtype}")


# What the refusal of points with NaN or Inf adds: how to drop them where
# they come from a file.
NON_FINITE_HINT = "tavrin.read(path, remove_non_finite=True) drops the rows that hold them"


class TavrinWarning(UserWarning):
    """A call whose result is almost never what was meant (the result is
    still computed, as by the Octave plug-ins, which warn in the same cases)."""


def warn(message):
    """Warns at the line that called into the package: the first frame up
    the stack whose code lies outside the package's folder, however deep
    the package's own calls go."""
    here = os.path.dirname(os.path.abspath(__file__))
    level, frame = 2, sys._getframe(1)
    while frame is not None and os.path.dirname(os.path.abspath(frame.f_code.co_filename)) == here:
        level, frame = level + 1, frame.f_back
    warnings.warn(message, TavrinWarning, stacklevel=level)


def thread_count(threads):
    """The threads a core may split one call over: threads, or by default
    the TAVRIN_THREADS environment variable as the plug-ins read it (unset
    or empty: the machine's thread count)."""
    if threads is None:
        text = os.environ.get("TAVRIN_THREADS")
        result = _core.thread_count(text)
        if result == 0:
            raise ValueError(f"TAVRIN_THREADS must be a whole number from 1 to 1024, or empty, not {text!r}.")
        return result
    return count("threads", threads, 1, 1024)
