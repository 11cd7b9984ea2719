"""Conversion of user arguments into what the compiled module takes.

Every function converts once, copies only when the array is not already in
the required form, and raises TypeError (wrong kind of value) or ValueError
(right kind, wrong shape or value) with a message naming the argument.
"""

import math
import numbers
import operator
import os
import warnings

import numpy as np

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

    Only integer inputs are taken; values that do not fit dtype are refused.
    """
    a = as_array(name, value)
    if a.dtype.kind not in "iu":
        if a.size == 0 and a.dtype.kind == "f":
            a = a.astype(dtype)  # an empty list arrives as float64
        else:
            raise TypeError(f"{name} must hold integers, not {_kind(a)}.")
    _check_ndim(name, a, ndim)
    if a.dtype != dtype and a.size > 0:
        info = np.iinfo(dtype)
        low, high = int(a.min()), int(a.max())  # Python ints: exact comparisons
        if low < info.min or high > info.max:
            bad = low if low < info.min else high
            raise ValueError(f"{name} holds {bad}, outside the range of {np.dtype(dtype).name}.")
    return np.require(a, dtype=dtype, requirements=["A", "C"])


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


class TavrinWarning(UserWarning):
    """A call whose result is almost never what was meant (the result is
    still computed, as by the Octave plug-ins, which warn in the same cases)."""


def warn(message, stacklevel=3):
    warnings.warn(message, TavrinWarning, stacklevel=stacklevel)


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
