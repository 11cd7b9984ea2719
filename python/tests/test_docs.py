"""Every public function has a docstring, and its examples run as written."""

import doctest
import sys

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
