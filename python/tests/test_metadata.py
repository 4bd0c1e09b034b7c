# SPDX-License-Identifier: BSD-2-Clause
"""What the installed package says about itself: its version is the tree's, in the module and in
the distribution's metadata alike, and the metadata carries the licence and no empty fields."""
from __future__ import annotations

import importlib.metadata
import re

from conftest import REPO

import enkripsi


def tree_version() -> str:
    """The version of the enkripsi tree the package was built from, as CMake reads it."""
    text = (REPO / "CMakeLists.txt").read_text()
    found = re.search(r"^project\(enkripsi VERSION ([0-9]+\.[0-9]+\.[0-9]+)\b", text, re.MULTILINE)
    assert found, "no project version in CMakeLists.txt"
    return found.group(1)


def test_version_is_the_trees_in_the_module_and_the_metadata():
    assert enkripsi.__version__ == tree_version()
    assert importlib.metadata.version("enkripsi") == tree_version()


def test_metadata_names_the_licence_and_ships_its_text():
    distribution = importlib.metadata.distribution("enkripsi")
    metadata = distribution.metadata
    assert metadata["License"] == "BSD-2-Clause"
    assert "License :: OSI Approved :: BSD License" in metadata.get_all("Classifier")
    licence = next(f for f in distribution.files if f.name == "LICENSE")
    assert licence.read_text() == (REPO / "LICENSE").read_text()
    # A field the project has no value for is left out, not written empty or as UNKNOWN.
    for field in ("Home-page", "Project-URL", "Download-URL", "Author", "Author-email"):
        for value in metadata.get_all(field) or []:
            assert value.strip() not in ("", "UNKNOWN"), f"{field}: {value!r}"
