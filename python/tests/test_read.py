"""tavrin.read: each format into points, 0-based triangles and normals, the
format chosen, and faults as OSError or ValueError with tavrin_read's
messages."""

import dataclasses
import os
from pathlib import Path

import numpy as np
import pytest

import tavrin

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "data"

QUAD = (b"ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
        b"element face 1\nproperty list uchar int vertex_indices\nend_header\n"
        b"0 0 0\n1 0 0\n1 1 0\n0 1 0.5\n4 0 1 2 3\n")


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return path


@pytest.mark.parametrize("name, data, points, faces, normals", [
    ("quad.ply", QUAD, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0.5]], [[0, 1, 2], [0, 2, 3]], None),
    ("tri.off", b"NOFF\n3 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 2 1 0\n",
     [[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[2, 1, 0]], [[0, 0, 1]] * 3),
    ("pts.XYZ", b"# x y z\n1,2,3\n\n-0.0 1e-3 nan\n", [[1, 2, 3], [-0.0, 1e-3, np.nan]], np.zeros((0, 3)), None),
    ("c.pcd", b"VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nWIDTH 1\nHEIGHT 1\nDATA ascii\n0.5 1 2\n",
     [[0.5, 1, 2]], np.zeros((0, 3)), None),
])
def test_each_format(tmp_path, name, data, points, faces, normals):
    f = tavrin.read(write(tmp_path, name, data))
    assert f.points.dtype == np.float64 and f.points.shape == (len(points), 3)
    np.testing.assert_array_equal(np.signbit(f.points), np.signbit(np.array(points, dtype=float)))
    np.testing.assert_array_equal(f.points, np.array(points, dtype=float))
    assert f.faces.dtype == np.int64 and f.faces.shape == np.shape(faces)
    np.testing.assert_array_equal(f.faces, faces)
    if normals is None:
        assert f.normals is None
    else:
        np.testing.assert_array_equal(f.normals, normals)
    with pytest.raises(dataclasses.FrozenInstanceError):
        f.points = None


def test_format_by_name_or_first_line(tmp_path):
    off = b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"
    for path, fmt in ((write(tmp_path, "a.dat", off), None), (write(tmp_path, "a.ply", off), "OfF"),
                      (str(write(tmp_path, "b.txt", off)), "off")):
        f = tavrin.read(path, format=fmt)
        np.testing.assert_array_equal(f.faces, [[0, 1, 2]])
    assert repr(f) == "PointFile(3 points, 1 triangles, no normals)"


def test_example_scans():
    a = tavrin.read(EXAMPLES / "scan_a.ply")
    b = tavrin.read(EXAMPLES / "scan_b.ply")
    assert a.points.shape == (5410, 3) and b.points.shape == (5474, 3)
    assert a.normals.shape == a.points.shape and b.faces.shape == (0, 3)
    np.testing.assert_allclose(np.linalg.norm(b.normals, axis=1), 1, atol=1e-4)
    # The recorded motion maps scan_a's frame onto scan_b's: the moved
    # points lie as far from the origin's image as before.
    T = np.loadtxt(EXAMPLES / "motion.txt")
    np.testing.assert_allclose(T[:3, :3] @ T[:3, :3].T, np.eye(3), atol=1e-15)
    radius_a = np.linalg.norm(a.points, axis=1)
    radius_b = np.linalg.norm(b.points - T[:3, 3], axis=1)
    assert 1.0 < np.median(radius_a) < 1.3 and abs(np.median(radius_a) - np.median(radius_b)) < 0.05


@pytest.mark.parametrize("name, data, fmt, message", [
    ("bad.xyz", b"1 2 3\n4 five 6\n", None, "line 2: 'five' is not a number."),
    ("huge.ply", b"ply\nformat binary_little_endian 1.0\nelement vertex 1000000000000\nproperty float x\n"
     b"property float y\nproperty float z\nend_header\n", None,
     "line 3: element vertex declares 1000000000000 items, but the 0 bytes of data hold at most 0."),
    ("range.off", b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", None,
     "line 6: a face names vertex 3, but the file has 3 vertices (0 to 2)."),
    ("c.pcd", b"FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nPOINTS 0\nDATA binary_compressed\n", None,
     "line 5: DATA binary_compressed is not read; save the cloud as ascii or binary."),
    ("numbers.dat", b"1 2 3\n", None, "cannot tell its format: give one ('ply', 'off', 'xyz' or 'pcd')."),
    ("quad.ply", QUAD, "pcd", "line 1: unknown header line 'ply'."),
])
def test_bad_contents_raise_value_error(tmp_path, name, data, fmt, message):
    path = write(tmp_path, name, data)
    with pytest.raises(ValueError) as failure:
        tavrin.read(path, format=fmt)
    assert str(failure.value) == f"{path}: {message}"


def test_files_that_cannot_be_had_raise_os_error(tmp_path):
    missing = tmp_path / "missing.ply"
    cases = [(missing, FileNotFoundError, "cannot open it: No such file or directory."),
             (tmp_path, IsADirectoryError, "it is a directory."),
             ("/dev/null", OSError, "it is not a regular file.")]
    # A link to a pipe: the one open does not wait for a writer.
    os.mkfifo(tmp_path / "pipe")
    os.symlink(tmp_path / "pipe", tmp_path / "pipe.ply")
    cases.append((tmp_path / "pipe.ply", OSError, "it is not a regular file."))
    for path, kind, message in cases:
        with pytest.raises(kind) as failure:
            tavrin.read(path)
        assert str(failure.value) == f"{path}: {message}"


@pytest.mark.parametrize("fmt", ["obj", "", 3, "plyx"])
def test_bad_format_argument(tmp_path, fmt):
    with pytest.raises(ValueError, match="format must be 'ply', 'off', 'xyz' or 'pcd'."):
        tavrin.read(write(tmp_path, "q.ply", QUAD), format=fmt)


def test_remove_non_finite_drops_the_rows_and_the_faces_that_name_them(tmp_path):
    path = tmp_path / "holes.off"
    path.write_text("OFF\n5 3 0\n0 0 0\nnan 0 0\n1 0 0\n0 1 inf\n1 1 0\n3 0 2 4\n3 0 1 2\n3 2 3 4\n")
    assert tavrin.read(path).points.shape == (5, 3)
    kept = tavrin.read(path, remove_non_finite=True)
    assert kept.points.tolist() == [[0, 0, 0], [1, 0, 0], [1, 1, 0]]
    assert kept.faces.tolist() == [[0, 1, 2]]
    # The refusal of such points says how to drop them.
    for call in (lambda: tavrin.match(tavrin.read(path).points, kept.points),
                 lambda: tavrin.downsample(tavrin.read(path).points, 1.0)):
        with pytest.raises(ValueError, match="remove_non_finite=True"):
            call()


def test_propertyless_faces_of_a_huge_count_read_as_none(tmp_path):
    # 138 bytes that once reserved room for 4*10^17 triangles.
    data = (b"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
            b"element face 400000000000000000\nend_header\n0 0 0\n")
    assert len(data) == 138
    f = tavrin.read(write(tmp_path, "f.ply", data))
    assert f.points.shape == (1, 3) and f.faces.shape == (0, 3)


def test_names_of_any_bytes(tmp_path):
    # A name that is not UTF-8, as bytes, as a str of surrogate escapes
    # (os.fsdecode) and as a path; its messages show it as os.fsdecode does.
    folder = os.fsencode(tmp_path)
    name = folder + b"/caf\xe9.xyz"
    with open(name, "wb") as f:
        f.write(b"1 2 3\n")
    for path in (name, os.fsdecode(name), Path(os.fsdecode(name))):
        np.testing.assert_array_equal(tavrin.read(path).points, [[1, 2, 3]])
    bad = folder + b"/\xff.xyz"
    with open(bad, "wb") as f:
        f.write(b"1 2 x\n")
    with pytest.raises(ValueError) as failure:
        tavrin.read(bad)
    assert str(failure.value) == os.fsdecode(bad) + ": line 1: 'x' is not a number."
    with pytest.raises(FileNotFoundError) as failure:
        tavrin.read(folder + b"/missing\xfe")
    assert str(failure.value) == os.fsdecode(folder + b"/missing\xfe") + ": cannot open it: No such file or directory."
    with pytest.raises(TypeError):
        tavrin.read(3)
