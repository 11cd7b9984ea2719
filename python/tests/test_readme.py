"""The README's ten-line registrations run as written, from the top of the
source tree, and register the example scans."""

import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def block(language):
    """The README's first code block of that language under "A registration in ten lines"."""
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    section = text.split("## A registration in ten lines", 1)[1].split("\n## ", 1)[0]
    return re.search(rf"```{language}\n(.*?)```", section, re.S).group(1)


def test_python_lines_register_the_example_scans(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    code = block("python").replace('"examples/data/', repr(os.path.join(ROOT, "examples", "data")) + ' + "/')
    assert len(code.strip().splitlines()) <= 10
    monkeypatch.chdir(tmp_path)
    scope = {}
    exec(compile(code, "README.md", "exec"), scope)
    result = scope["result"]
    assert result.status == "ok"
    E = result.transformation @ np.loadtxt(os.path.join(ROOT, "examples", "data", "motion.txt"))
    assert np.degrees(np.arccos(min(1.0, (np.trace(E[:3, :3]) - 1) / 2))) < 2
    assert (tmp_path / "first_registration.png").stat().st_size > 0


def test_octave_lines_register_the_example_scans(tmp_path):
    mex = os.environ.get("TAVRIN_MEX_DIR")
    octave = shutil.which("octave-cli")
    if not mex or octave is None:
        if os.environ.get("TAVRIN_REQUIRE_OCTAVE"):
            pytest.fail("TAVRIN_MEX_DIR and octave-cli are needed")
        pytest.skip("no built plug-ins (TAVRIN_MEX_DIR) or no octave-cli")
    code = block("matlab")
    assert len(code.strip().splitlines()) <= 10
    code = code.replace("addpath('build/mex');", f"addpath('{mex}');")
    code = code.replace("'examples/data/", f"'{ROOT}/examples/data/")
    code += "\nmotion = load('" + os.path.join(ROOT, "examples", "data", "motion.txt") + "');\n"
    code += "E = T * motion; printf('status %s error %.6f\\n', result.status, acosd(min(1, (trace(E(1:3, 1:3)) - 1) / 2)));\n"
    run = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", code], cwd=tmp_path,
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    found = re.search(r"status (\w+) error ([0-9.]+)", run.stdout)
    assert found and found.group(1) == "ok" and float(found.group(2)) < 2, run.stdout
    assert (tmp_path / "first_registration.png").stat().st_size > 0
