"""Shared fixtures: the Octave side of the case table.

TAVRIN_MEX_DIR names the folder of the Octave plug-ins (<build>/mex). When
it or octave-cli is missing the comparisons with Octave are skipped, unless
TAVRIN_REQUIRE_OCTAVE=1 (set by scripts/python_test.sh), which makes them
fail instead.
"""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

import exchange
from cases import CASES

HERE = Path(__file__).resolve().parent


def _unavailable(reason):
    if os.environ.get("TAVRIN_REQUIRE_OCTAVE") == "1":
        pytest.fail(f"Octave comparison required but {reason}")
    pytest.skip(reason)


@pytest.fixture(scope="session")
def octave_results(tmp_path_factory):
    """{case id: {output: [num2hex, ...]}} computed by the Octave plug-ins."""
    mex_dir = os.environ.get("TAVRIN_MEX_DIR")
    octave = shutil.which("octave-cli")
    if not mex_dir or not (Path(mex_dir) / "pairloom.mex").exists():
        _unavailable("TAVRIN_MEX_DIR does not name a folder with the plug-ins")
    if octave is None:
        _unavailable("octave-cli is not on the PATH")
    folder = tmp_path_factory.mktemp("octave")
    cases_file = folder / "cases.json"
    results_file = folder / "results.json"
    exchange.write_cases(CASES, cases_file)
    command = (f"addpath('{mex_dir}'); addpath('{HERE}'); "
               f"octave_cases('{cases_file}', '{results_file}');")
    run = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval", command],
                         capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        pytest.fail(f"octave_cases failed ({run.returncode}):\n{run.stdout}\n{run.stderr}")
    return exchange.read_results(results_file)
