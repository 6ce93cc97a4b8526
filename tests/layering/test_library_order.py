#!/usr/bin/env python3
"""scripts/library_order.py on small trees: the include order and the link order of archives
built here with the system's compiler."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
sys.path.insert(0, str(ROOT / "scripts"))
import library_order  # noqa: E402

ORDER = "ky_add_subfolders(platform core # a comment\n    records imagerec app)\n"


def make_tree(files):
    root = pathlib.Path(tempfile.mkdtemp(prefix="ky-order-"))
    for name, text in {"src/CMakeLists.txt": ORDER, **files}.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


class IncludeOrderTest(unittest.TestCase):
    def faults(self, files):
        root = make_tree(files)
        self.addCleanup(shutil.rmtree, root)
        return library_order.check_includes(root)

    def test_cases(self):
        cases = [
            ("downward and own includes pass",
             {"src/records/A.h": '#include "core/x/B.h"\n#include "records/C.h"\n#include <vector>\n'},
             []),
            ("an upward include fails with its line",
             {"src/records/deep/A.cpp": '// x\n  #  include "imagerec/B.h"\n'},
             ["src/records/deep/A.cpp:2: library records includes imagerec/B.h, of imagerec"]),
            ("headless platform may not include the Qt layer",
             {"src/platform/os/A.cpp": '#include "platform/ui/W.h"\n'},
             ["src/platform/os/A.cpp:1: library platform includes platform/ui/W.h"]),
            ("a library below the user interface may not include the Qt layer",
             {"src/records/A.cpp": '#include "platform/ui/W.h"\n',
              "src/app/B.cpp": '#include "platform/ui/W.h"\n'},
             ["src/records/A.cpp:1: library records includes platform/ui/W.h, of the Qt layer"]),
            ("the Qt layer may include platform, not core",
             {"src/platform/ui/W.cpp": '#include "platform/os/F.h"\n#include "core/C.h"\n'},
             ["src/platform/ui/W.cpp:2: library platform/ui includes core/C.h"]),
            ("a folder outside the order fails",
             {"src/extra/A.cpp": '#include "app/X.h"\n'},
             ["src/extra is not in the library order"]),
            ("a commented-out folder is not in the order",
             {"src/comment/A.h": ""},
             ["src/comment is not in the library order"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                found = self.faults(files)
                self.assertEqual(len(found), len(expected), found)
                for fault, start in zip(found, expected):
                    self.assertTrue(fault.startswith(start), fault)


class LinkOrderTest(unittest.TestCase):
    """Archives of core, records and imagerec compiled from one-line sources."""

    def build(self, sources):
        root = make_tree({})
        self.addCleanup(shutil.rmtree, root)
        for library, code in sources.items():
            folder = root / "build" / "src" / library
            folder.mkdir(parents=True)
            (folder / "a.cpp").write_text(code)
            subprocess.run(["c++", "-c", "a.cpp", "-o", "a.o"], cwd=folder, check=True)
            subprocess.run(["ar", "rcs", f"libky_{library}.a", "a.o"], cwd=folder, check=True)
        return library_order.check_links(root, root / "build")

    def test_cases(self):
        cases = [
            ("references down and to the system pass",
             {"core": "int low() { return 1; }",
              "records": "#include <cstdlib>\nint low(); int mid() { return low() + std::rand(); }"},
             []),
            ("a reference only a later archive defines fails",
             {"records": "int high(); int mid() { return high(); }",
              "imagerec": "int high() { return 2; }"},
             ["libky_records.a: needs high(), defined only by libky_imagerec.a"]),
            ("a symbol also defined below is no fault",
             {"core": "int both() { return 1; }",
              "records": "int both(); int mid() { return both(); }",
              "imagerec": "int both() { return 2; }"},
             []),
        ]
        for name, sources, expected in cases:
            with self.subTest(name):
                found = self.build(sources)
                self.assertEqual([f.split(",")[0] for f in found],
                                 [e.split(",")[0] for e in expected], found)
                for fault, start in zip(found, expected):
                    self.assertTrue(fault.startswith(start), fault)


if __name__ == "__main__":
    unittest.main()
