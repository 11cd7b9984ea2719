"""Open3D's point clouds and features are taken as they come, without
importing open3d: anything with ``.points`` as its points, anything with a
(D, n) ``.data`` as its descriptors one per column."""

import importlib.util
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tavrin
from tavrin import _inputs

RNG = np.random.default_rng(11)
P = RNG.uniform(size=(30, 3))
Q = RNG.uniform(size=(20, 3))
FS = RNG.uniform(size=(30, 33))
FM = FS[:20] + 0.01 * RNG.normal(size=(20, 33))


class Cloud:
    """A stand-in for open3d.geometry.PointCloud: points as a sequence of rows."""

    def __init__(self, points):
        self.points = [tuple(p) for p in points]


class Feature:
    """A stand-in for open3d.pipelines.registration.Feature: (D, n) data."""

    def __init__(self, descriptors):
        self.data = np.ascontiguousarray(descriptors.T)


def test_stand_ins_give_the_same_doubles():
    assert tavrin.distances(Cloud(P)).tobytes() == tavrin.distances(P).tobytes()
    assert tavrin.distances(Cloud(P), Cloud(Q)).tobytes() == tavrin.distances(P, Q).tobytes()
    m, d = tavrin.candidates(Feature(FS), Feature(FM), 2, return_distances=True)
    em, ed = tavrin.candidates(FS, FM, 2, return_distances=True)
    assert np.array_equal(m, em) and d.tobytes() == ed.tobytes()
    assert np.array_equal(tavrin.candidates(Feature(FS), FM, 1), tavrin.candidates(FS, FM, 1))


def test_the_shared_helpers():
    points = _inputs.points_array("P", Cloud(P))
    assert points.dtype == np.float64 and np.array_equal(points, P)
    descriptors = _inputs.descriptor_array("F", Feature(FS))
    assert descriptors.flags.c_contiguous and np.array_equal(descriptors, FS)
    # Arrays themselves pass through (an ndarray's own .data is its buffer).
    assert np.array_equal(_inputs.descriptor_array("F", FS), FS)


@pytest.mark.parametrize("call, error, message", [
    (lambda: tavrin.candidates(Feature(FS[:, 0]), FM), ValueError,
     r"scene_descriptors\.data must be a \(D, n\) array, one descriptor per column, not shape \(30,\)"),
    (lambda: tavrin.candidates(Feature(FS[:, :5]), FM), ValueError, "the same number of columns"),
    (lambda: tavrin.distances(Cloud(np.zeros((3, 3, 1)))), ValueError, r"P must be a matrix \(2-D\)"),
], ids=["1-D feature", "feature dimensions", "3-D cloud"])
def test_malformed_stand_ins(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_taking_them_imports_no_open3d():
    script = textwrap.dedent("""
        import sys, types
        import numpy as np, tavrin
        cloud = types.SimpleNamespace(points=np.eye(3))
        feature = types.SimpleNamespace(data=np.eye(4))
        tavrin.distances(cloud), tavrin.candidates(feature, feature)
        print("open3d" in sys.modules)
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (run.returncode, run.stdout) == (0, "False\n"), run.stderr


@pytest.mark.skipif(importlib.util.find_spec("open3d") is None, reason="open3d is not installed")
def test_open3d_objects():
    import open3d as o3d

    cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(P))
    assert tavrin.distances(cloud).tobytes() == tavrin.distances(P).tobytes()
    scene, model = o3d.pipelines.registration.Feature(), o3d.pipelines.registration.Feature()
    scene.data, model.data = FS.T, FM.T
    assert np.array_equal(tavrin.candidates(scene, model, 3), tavrin.candidates(FS, FM, 3))
