#!/usr/bin/env python3
"""scripts/check_deps.py: which cache entries it checks, how it follows Debian's depends, and
its verdict on this build's own cache against this machine's packages.

  test_check_deps.py ROOT BUILD
"""
import pathlib
import shutil
import sys
import tempfile
import unittest

BUILD = pathlib.Path(sys.argv.pop(2) if len(sys.argv) > 2 else "build").resolve()
ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
sys.path.insert(0, str(ROOT / "scripts"))
import check_deps  # noqa: E402

STATUS = "\n".join([
    # package, essential, priority, provides, depends
    "libc6\tno\trequired\t\t, ",
    "qt6-base-dev\tno\toptional\t\tlibqt6gui6 (= 6.4.2), libvulkan-dev, ",
    "libqt6gui6\tno\toptional\t\tlibc6 (>= 2.34), libfontconfig1 | libfontconfig-fake, ",
    "libfontconfig1\tno\toptional\t\t, ",
    "libfontconfig-dev\tno\toptional\t\tlibfontconfig1 (= 2.14.1-4), ",
    "libvulkan-dev\tno\toptional\t\t, ",
    "python3\tno\toptional\t\t, python3.11:any (>= 3.11.2-1~)",
    "python3.11\tno\toptional\t\t, ",
    "pkgconf\tno\toptional\tpkg-config\t, ",
    "pkg-config\tno\toptional\t\tpkgconf (>= 1.8.1-1), ",
    "dpkg\tyes\trequired\t\ttar (>= 1.28-1) [linux-any], ",
    "tar\tno\toptional\t\t, ",
])


class ClosureTest(unittest.TestCase):
    def test_cases(self):
        installed = check_deps.parse_installed(STATUS)
        cases = [
            # listed packages, brought, not brought
            ("the base system alone", set(), {"libc6", "dpkg", "tar"}, {"libqt6gui6", "python3"}),
            ("depends with versions and alternatives", {"qt6-base-dev"},
             {"libqt6gui6", "libfontconfig1", "libvulkan-dev"}, {"libfontconfig-dev"}),
            ("a depend on what a package provides", {"python3", "pkg-config"},
             {"python3.11", "pkgconf"}, {"qt6-base-dev"}),
            ("a listed package that is not installed", {"libnothing-dev"}, {"libc6"}, {"libnothing-dev"}),
        ]
        for name, listed, brought, absent in cases:
            with self.subTest(name):
                seen = check_deps.closure(installed, listed)
                self.assertLessEqual(brought, seen)
                self.assertFalse(absent & seen)


CACHE = """# This is the CMakeCache file.
//The directory containing a CMake configuration file for Qt6Gui.
Qt6Gui_DIR:PATH={tmp}
Fontconfig_LIBRARY:FILEPATH={tmp}/libfontconfig.so
Fontconfig_INCLUDE_DIR:PATH=/usr/include
pkgcfg_lib_KY_PREVIEW_avutil:FILEPATH={tmp}/libavutil.so
KY_OPENCV_INCLUDE:PATH={tmp}
OPENGL_glu_LIBRARY:FILEPATH={tmp}/libGLU.so
JPEG_LIBRARY_DEBUG:FILEPATH=JPEG_LIBRARY_DEBUG-NOTFOUND
CURL_LIBRARY_RELEASE:FILEPATH={tmp}/missing.so
CMAKE_INSTALL_PREFIX:PATH=/usr/local
"""

CMAKE = """find_package(Qt6 REQUIRED COMPONENTS Gui)
find_package(Fontconfig REQUIRED)  # find_package(OpenGL) in a comment is no look-up
pkg_check_modules(KY_PREVIEW REQUIRED IMPORTED_TARGET libavutil)
find_path(KY_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)
"""


class FoundPathsTest(unittest.TestCase):
    def test_only_what_the_project_looked_up_and_found(self):
        tmp = pathlib.Path(self.make_tree())
        for name in ("libfontconfig.so", "libavutil.so", "libGLU.so"):
            (tmp / name).write_text("")
        found = check_deps.found_paths(CACHE.format(tmp=tmp), check_deps.cache_prefixes(tmp))
        self.assertEqual(sorted(entry for entry, _path in found),
                         ["Fontconfig_LIBRARY", "KY_OPENCV_INCLUDE", "Qt6Gui_DIR",
                          "pkgcfg_lib_KY_PREVIEW_avutil"])

    def make_tree(self):
        tmp = tempfile.mkdtemp(prefix="ky-deps-")
        self.addCleanup(shutil.rmtree, tmp)
        pathlib.Path(tmp, "CMakeLists.txt").write_text(CMAKE)
        return tmp


@unittest.skipUnless(shutil.which("dpkg-query") and (BUILD / "CMakeCache.txt").exists(),
                     "a Debian machine and a configured build")
class ThisBuildTest(unittest.TestCase):
    def test_every_found_file_comes_from_a_listed_package(self):
        self.assertEqual(check_deps.check(ROOT, BUILD), [])

    def test_a_library_missing_from_the_lists_is_named(self):
        # The font configuration's headers were once on the machines by chance only.
        listed = check_deps.listed_packages(ROOT) - {"libfontconfig-dev"}
        faults = check_deps.check(ROOT, BUILD, listed)
        self.assertTrue(any(f.startswith("Fontconfig_LIBRARY=") and "libfontconfig-dev" in f
                            for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
