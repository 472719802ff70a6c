#!/usr/bin/env python3
"""The layer check of CI on a small tree that breaks each of its rules once:
an include up the layers, one of a library not declared (from a source and
from an .inc no target lists), and a side program reaching above the layers
it may use; includes of a declared library, also through another one, and of
files outside the tree pass."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1)
TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "tree")


class CheckLayers(unittest.TestCase):
    def test_each_fault_is_named_and_fails_the_check(self):
        with tempfile.TemporaryDirectory() as build:
            subprocess.run(["cmake", "-S", TREE, "-B", build, "-G", "Ninja"], check=True, stdout=subprocess.DEVNULL)
            run = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        self.assertEqual(sorted(run.stdout.splitlines()), [
            "src/core/Core.cpp:3: includes reports/Reports.h: core may not use reports",
            "src/core/Core.cpp:4: includes platform/other/Other.h: core does not declare other",
            "src/core/Core.inc:1: includes platform/other/Other.h: core does not declare other",
            "src/patcher/Patcher.cpp:2: includes reports/Reports.h: patcher may not use reports",
        ])
        self.assertIn("4 include(s)", run.stderr)


if __name__ == "__main__":
    unittest.main()
