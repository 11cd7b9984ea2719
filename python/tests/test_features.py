"""tavrin.features and tavrin.downsample over the compiled cores: worked
descriptors and keypoints, the defaults from the spacing, keys, given
normals, point clouds with points and normals attributes, the same doubles
on every thread count, descriptors that follow a rigid motion, Open3D's
FPFH on the same points and normals (when Open3D is installed), and bad
arguments refused naming themselves."""

import math

import numpy as np
import pytest

import tavrin


def bumpy(n=600, seed=4):
    rng = np.random.default_rng(seed)
    xy = rng.uniform(-1, 1, (n, 2))
    z = 0.3 * np.exp(-((xy - [0.3, 0.2]) ** 2).sum(1) / 0.08) - 0.2 * np.exp(-((xy + [0.4, 0.1]) ** 2).sum(1) / 0.05)
    return np.column_stack([xy, z])


def spacing(P):
    d = np.sqrt(((P[:, None, :] - P[None, :, :]) ** 2).sum(2))
    d[d == 0] = np.inf
    return d.min(1).sum() / len(P)


class Cloud:
    """What tavrin takes from an Open3D PointCloud: points, and normals."""

    def __init__(self, points, normals=None):
        self.points = points
        self.normals = normals if normals is not None else np.zeros((0, 3))

    def has_normals(self):
        return len(self.normals) > 0


@pytest.mark.parametrize("normals, bins", [
    ([[0, 0, 1], [0, 0, 1]], [5, 16, 27]),   # parallel, across the line: the middle bins
    ([[0, 0, 1], [0, 1, 0]], [5, 11, 27]),   # at right angles: alpha = -1
])
def test_worked_descriptors(normals, bins):
    F, N = tavrin.features([[0, 0, 0], [1, 0, 0]], radius=2, normals=normals)
    expected = np.zeros(33)
    expected[bins] = 200
    assert F.shape == (2, 33) and F[0].tobytes() == expected.tobytes()
    assert N.tobytes() == np.asarray(normals, float).tobytes() or np.array_equal(N, normals)


def test_defaults_keys_normals_and_clouds():
    P = bumpy()
    F, N = tavrin.features(P)
    assert F.shape == (600, 33) and N.shape == (600, 3)
    assert np.allclose((N ** 2).sum(1), 1, atol=1e-15, rtol=0)
    assert np.allclose(F.reshape(600, 3, 11).sum(2), 200, atol=1e-9, rtol=0)
    h = spacing(P)
    F2, N2 = tavrin.features(P, radius=5 * h, normal_radius=2 * h, max_nn=100, normal_max_nn=30)
    assert np.array_equal(F2, F) and np.array_equal(N2, N)
    keys = [599, 0, 17, 17]
    assert np.array_equal(tavrin.features(P, keys=keys)[0], F[keys])
    assert tavrin.features(P, keys=[])[0].shape == (0, 33)
    G, M = tavrin.features(P, normals=-N)
    assert np.array_equal(M, -N)
    # A cloud: its points, and its normals unless others are given.
    assert np.array_equal(tavrin.features(Cloud(P))[0], F)
    assert np.array_equal(tavrin.features(Cloud(P, -N))[0], G)
    assert np.array_equal(tavrin.features(Cloud(P, -N), normals=N)[0], F)
    # Every thread count, the same doubles.
    for threads in (1, 3):
        F3, N3 = tavrin.features(P, threads=threads)
        assert np.array_equal(F3, F) and np.array_equal(N3, N)


def test_rigid_motion_moves_normals_and_keeps_descriptors():
    P = bumpy()
    F, N = tavrin.features(P, radius=0.3)
    R, _ = np.linalg.qr(np.array([[1.0, 2, 0], [-1, 1, 3], [2, 0, 1]]))
    R *= np.linalg.det(R)
    G, M = tavrin.features(P @ R.T + [5, -2, 1e3], radius=0.3)
    assert np.allclose(M, N @ R.T, atol=1e-9, rtol=0)
    # Rotated coordinates round otherwise: a pair at a bin's edge may change bin.
    assert (np.abs(F - G).max(1) < 1e-9).mean() > 0.98


def test_downsample_worked_example_and_definition():
    K, owner, nearest = tavrin.downsample([[0, 0], [0.5, 0.25], [1.5, 0], [0.25, 0.5]], 1)
    assert K.tolist() == [[0.25, 0.25], [1.5, 0.0]]
    assert owner.tolist() == [0, 0, 1, 0] and nearest.tolist() == [1, 2]  # rows 1 and 3 tie: the lower
    P = 1e6 + np.floor(np.random.default_rng(2).uniform(0, 40, (3000, 3))) / 64
    K, owner, nearest = tavrin.downsample(Cloud(P), 0.1)
    cells = np.floor((P - P.min(0)) / 0.1)
    _, first = np.unique(cells, axis=0, return_index=True)
    first = np.sort(first)
    assert len(K) == len(first) and np.array_equal(owner[first], np.arange(len(first)))
    assert np.array_equal(cells, cells[first[owner]])
    assert np.array_equal(owner[nearest], np.arange(len(K)))


def test_open3d_computes_the_same_histograms():
    o3d = pytest.importorskip("open3d")
    P = bumpy(2000, 7)
    F, N = tavrin.features(P, radius=0.2, max_nn=60)
    cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(P))
    cloud.normals = o3d.utility.Vector3dVector(N)
    theirs = o3d.pipelines.registration.compute_fpfh_feature(cloud, o3d.geometry.KDTreeSearchParamHybrid(0.2, 60))
    G = np.asarray(theirs.data).T
    assert np.abs(F - G).max() < 1e-9
    # The cloud itself, with the normals it carries.
    assert np.array_equal(tavrin.features(cloud, radius=0.2, max_nn=60)[0], F)


@pytest.mark.parametrize("call, error, text", [
    (lambda: tavrin.features(np.ones((3, 10))), ValueError, r"transpose it \(points.T\)"),
    (lambda: tavrin.features(np.ones((10, 2))), ValueError, r"shape \(n, 3\)"),
    (lambda: tavrin.features([[0, 0, 0], [1, math.nan, 0]]), ValueError, "row 1 does"),
    (lambda: tavrin.features([[True, False, True]]), TypeError, "points must hold real numbers"),
    (lambda: tavrin.features(bumpy(), radius=0), ValueError, "radius must be a positive"),
    (lambda: tavrin.features(bumpy(), normal_radius=math.inf), ValueError, "normal_radius must be"),
    (lambda: tavrin.features(bumpy(), max_nn=0), ValueError, "max_nn must lie between"),
    (lambda: tavrin.features(bumpy(), normal_max_nn=2.5), TypeError, "normal_max_nn must be an integer"),
    (lambda: tavrin.features(bumpy(), keys=[0, 600]), ValueError, r"keys\[1\] is 600, but there are 600 points"),
    (lambda: tavrin.features(bumpy(), keys=[1.5]), ValueError, r"keys\[0\] is 1.5"),
    (lambda: tavrin.features(bumpy(), normals=np.ones((5, 3))), ValueError, "normals must have one row per point"),
    (lambda: tavrin.features([[1, 2, 3], [1, 2, 3]]), ValueError, "no point apart from its nearest neighbour"),
    (lambda: tavrin.features(bumpy(), threads=0), ValueError, "threads must lie between"),
    (lambda: tavrin.downsample(np.ones((3, 10)), 1), ValueError, r"transpose it \(points.T\)"),
    (lambda: tavrin.downsample(np.ones((5, 4)), 1), ValueError, "d = 1 to 3"),
    (lambda: tavrin.downsample([[0, math.inf]], 1), ValueError, "row 0 does"),
    (lambda: tavrin.downsample([[0, 1]], 0), ValueError, "voxel must be a positive"),
    (lambda: tavrin.downsample([[0, 1]], "1"), TypeError, "voxel must be a real number"),
])
def test_bad_arguments(call, error, text):
    with pytest.raises(error, match=text):
        call()
