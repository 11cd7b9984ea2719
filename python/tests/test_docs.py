"""Every public function has a docstring, and its examples run as written;
one licence is named everywhere."""

import doctest
import sys
from pathlib import Path

import pytest

import tavrin
import tavrin.dynamics
import tavrin.layout
import tavrin.grouping
import tavrin.payoff
import tavrin.registration
import tavrin.features  # the module; tavrin.features itself is its function


@pytest.mark.parametrize("name", tavrin.__all__)
def test_public_names_are_documented(name):
    value = getattr(tavrin, name)
    if callable(value):
        assert value.__doc__ and len(value.__doc__.strip()) > 40, name


@pytest.mark.parametrize("module", [tavrin.payoff, tavrin.dynamics, tavrin.layout, tavrin.grouping, tavrin.registration,
                                    sys.modules["tavrin.features"]], ids=lambda m: m.__name__)
def test_examples_run(module):
    failures, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert failures == 0


def test_one_licence_everywhere():
    # COPYING holds the text; the README, the Python package's metadata and
    # the Octave package's DESCRIPTION name the same licence.
    root = Path(__file__).resolve().parents[2]
    assert (root / "COPYING").read_text().startswith("BSD 3-Clause License")
    readme = (root / "README.md").read_text().split("## Licence", 1)[1]
    assert "BSD 3-Clause License" in readme and "GPL" not in readme and "General Public" not in readme
    assert 'license = { text = "BSD-3-Clause" }' in (root / "pyproject.toml").read_text()
    assert "License: BSD-3-Clause" in (root / "package" / "DESCRIPTION.in").read_text()
