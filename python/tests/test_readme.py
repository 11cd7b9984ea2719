"""The README's ten-line registration and correspondence run exactly as
printed, in a fresh process started from the top of a clone after the two
commands (a folder that holds the clone's examples and build), register
the example scans or map the example bodies, and leave no file behind in
that folder."""

import os
import re
import shutil
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# After the lines run, the pose's error against the motion the scans were
# made with.
CHECKS = {
    "python": ("import numpy as np\n"
               "E = result.transformation @ np.loadtxt('examples/data/motion.txt')\n"
               "print('status %s error %.6f' % (result.status, np.degrees(np.arccos(min(1.0, "
               "(np.trace(E[:3, :3]) - 1) / 2)))))\n"),
    "matlab": ("\nE = T * load('examples/data/motion.txt');\n"
               "printf('status %s error %.6f\\n', result.status, acosd(min(1, (trace(E(1:3, 1:3)) - 1) / 2)));\n"),
}


# After the correspondence's lines run, the dense map's error against the
# bodies' known truth (0-based in the file).
MAP_CHECKS = {
    "python": ("import numpy as np\n"
               "e = tavrin.map_error(scene.points, scene.faces, result.map, "
               "np.loadtxt('examples/data/body_truth.txt').astype(int))\n"
               "print('status %s within %.4f' % (result.status, np.mean(e <= 0.1)))\n"),
    "matlab": ("\ne = tavrin_map_error(VS, FS, result.map, load('examples/data/body_truth.txt') + 1);\n"
               "printf('status %s within %.4f\\n', result.status, mean(e <= 0.1));\n"),
}


def block(language, heading="A registration in ten lines"):
    """The README's first code block of that language under the heading."""
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    section = text.split("## " + heading, 1)[1].split("\n## ", 1)[0]
    return re.search(rf"```{language}\n(.*?)```", section, re.S).group(1)


def build_folder():
    """The build the tests run against (the folder of TAVRIN_MEX_DIR), or
    None."""
    mex = os.environ.get("TAVRIN_MEX_DIR")
    if not mex:
        if os.environ.get("TAVRIN_REQUIRE_OCTAVE"):
            pytest.fail("TAVRIN_MEX_DIR is needed")
        pytest.skip("no build (TAVRIN_MEX_DIR)")
    return os.path.dirname(os.path.abspath(mex))


def run_in_a_clone(tmp_path, command):
    """Runs command in a fresh process, with a bare environment, from a
    folder laid out as the top of a clone after the two commands; returns
    its output, the temporary folder it had and the clone's files after."""
    clone, temp = tmp_path / "clone", tmp_path / "temp"
    clone.mkdir()
    temp.mkdir()
    os.symlink(os.path.join(ROOT, "examples"), clone / "examples")
    os.symlink(build_folder(), clone / "build")
    before = sorted(os.listdir(clone))
    env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "TMPDIR": str(temp), "LANG": "C.UTF-8"}
    run = subprocess.run(command, cwd=clone, env=env, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stdout + run.stderr
    assert sorted(os.listdir(clone)) == before
    return run.stdout, temp


def command_of(language, code):
    """The command that runs code in a fresh interpreter of that language."""
    if language == "python":
        pytest.importorskip("matplotlib")
        return ["/usr/bin/python3", "-c", code]
    octave = shutil.which("octave-cli")
    if octave is None:
        if os.environ.get("TAVRIN_REQUIRE_OCTAVE"):
            pytest.fail("octave-cli is needed")
        pytest.skip("no octave-cli")
    return [octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", code]


@pytest.mark.parametrize("language", ["python", "matlab"])
def test_the_ten_lines_register_the_example_scans(tmp_path, language):
    code = block(language)
    assert len(code.strip().splitlines()) <= 10
    out, temp = run_in_a_clone(tmp_path, command_of(language, code + CHECKS[language]))
    found = re.search(r"status (\w+) error ([0-9.]+)", out)
    assert found and found.group(1) == "ok" and float(found.group(2)) < 2, out
    assert (temp / "first_registration.png").stat().st_size > 0


@pytest.mark.parametrize("language", ["python", "matlab"])
def test_the_ten_lines_map_the_example_bodies(tmp_path, language):
    code = block(language, "Shapes that bend, in ten lines")
    assert len(code.strip().splitlines()) <= 10
    out, temp = run_in_a_clone(tmp_path, command_of(language, code + MAP_CHECKS[language]))
    found = re.search(r"status (\w+) within ([0-9.]+)", out)
    assert found and found.group(1) == "ok" and float(found.group(2)) >= 0.9, out
    assert (temp / "deformable_match.png").stat().st_size > 0


def test_the_source_folder_alone_says_how_to_get_the_package(tmp_path):
    # PYTHONPATH=python finds the sources without their compiled module.
    env = {"PATH": "/usr/bin:/bin", "HOME": str(tmp_path), "PYTHONPATH": os.path.join(ROOT, "python")}
    run = subprocess.run(["/usr/bin/python3", "-c", "import tavrin"], cwd=tmp_path, env=env, capture_output=True,
                         text=True, timeout=60)
    assert run.returncode != 0
    assert "no compiled module tavrin._core" in run.stderr and "circular" not in run.stderr
