#!/usr/bin/env python3
"""scripts/check-test-names on small suites of two sources, each verdict checked against the
system's compiler: the two sources compiled as one batch (as CMake's unity build includes them)
must fail exactly where the script finds a clash."""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
SCRIPT = ROOT / "scripts" / "check-test-names"

FIRST_NAMESPACED = """#include <string>
namespace first_test {
int helper() { return 1; }
struct Fixture { int value = 1; };
const int kUser = 1;
} // namespace first_test
"""

CASES = [
    # name, first source, second source, names the script reports
    ("each class's own operator new",
     "#include <cstddef>\nstruct First { static void* operator new(std::size_t); };\n"
     "void* First::operator new(std::size_t n) { return ::operator new(n); }\n",
     "#include <cstddef>\nstruct Second { static void* operator new(std::size_t); };\n"
     "void* Second::operator new(std::size_t n) { return ::operator new(n); }\n",
     []),
    ("helpers in the anonymous namespaces of both",
     "namespace {\nint helper() { return 1; }\n} // namespace\n",
     "namespace {\nint helper() { return 2; }\n} // namespace\n",
     ["helper()"]),
    ("each file's own namespace",
     FIRST_NAMESPACED,
     "#include <string>\nnamespace second_test {\nint helper() { return 2; }\nstruct Fixture {};\n"
     "const char* const kUser = \"x\";\n} // namespace second_test\n",
     []),
    ("one file namespaced, the other at file scope",
     FIRST_NAMESPACED,
     "int helper() { return 2; }\nstruct Fixture {};\n",
     []),
    ("a type and a constant at file scope",
     "struct Fixture {\n    int a;\n};\nconst int kUser = 1;\n",
     "struct Fixture : private std::string {\n};\nconst char* const kUser = \"[A]\\n{\";\n",
     ["Fixture", "kUser"]),
    ("overloads of one name meet without a clash",
     "static int convert(int v) { return v; }\n",
     "#include <string>\nstatic int convert(const std::string& text, int base = 10) { return base; }\n",
     []),
    ("one signature with other parameter names clashes",
     "#include <string>\nstatic int convert(const std::string& text) { return 0; }\n",
     "#include <string>\nstatic int convert(const std::string &other) { return 1; }\n",
     ["convert(const std::string&)"]),
    ("aliases for the same thing, and for another",
     "#include <filesystem>\n#include <vector>\nnamespace fs = std::filesystem;\nusing Rows = std::vector<int>;\n",
     "#include <filesystem>\n#include <vector>\nnamespace fs = std::filesystem;\nusing Rows = std::vector<long>;\n",
     ["Rows"]),
    ("names in comments, strings and bodies are not definitions",
     "// int helper() { return 1; }\nconst char* kText = R\"(int helper() {)\";\n"
     "void run() {\n    struct Local {};\n    int helper = 1;\n    (void)helper;\n}\n",
     "/* struct Local {}; */\nint helper() { return 2; }\nvoid walk() {\n    struct Local {};\n}\n",
     []),
    ("members of two fixtures and templates of one name over other types",
     "struct OneTest { void SetUp(); };\nvoid OneTest::SetUp() {}\n"
     "template <typename T> T twice(T v) { return v + v; }\n",
     "struct TwoTest { void SetUp(); };\nvoid TwoTest::SetUp() {}\n"
     "template <typename T> T twice(T v, int n) { return v * n; }\n",
     []),
    ("a file's namespace brought to file scope meets the next file's helpers",
     "namespace first_test {\nint helper() { return 1; }\n} // namespace first_test\n"
     "using namespace first_test;\nint first() { return helper(); }\n",
     "namespace {\nint helper() { return 2; }\n} // namespace\nint second() { return helper(); }\n",
     ["using namespace first_test"]),
    ("a file's namespace brought to file scope meets nothing of the same name",
     "namespace first_test {\nint helper() { return 1; }\n} // namespace first_test\n"
     "using namespace first_test;\nint first() { return helper(); }\n",
     "namespace {\nint other() { return 2; }\n} // namespace\nint second() { return other(); }\n",
     []),
    ("a macro defined again with another body",
     "#define KY_CASE(x) (x)\n#define KY_SAME 1\n",
     "#define KY_CASE(x) ((x) + 1)\n#define KY_SAME 1\n",
     ["macro KY_CASE"]),
]


class CheckTestNamesTest(unittest.TestCase):
    def suite(self, first, second):
        root = pathlib.Path(tempfile.mkdtemp(prefix="ky-names-"))
        self.addCleanup(shutil.rmtree, root)
        folder = root / "tests" / "demo"
        folder.mkdir(parents=True)
        (folder / "CMakeLists.txt").write_text("ky_test_suite(demo LIBS ky_demo)\n")
        (folder / "FirstTest.cpp").write_text(first)
        (folder / "SecondTest.cpp").write_text(second)
        return root, folder

    def reported(self, root):
        run = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        names = [re.search(r"(using namespace \w+)|: (.*) is defined by ", line).group(1, 2)
                 for line in run.stdout.splitlines()]
        names = [directive or name for directive, name in names]
        self.assertEqual(run.returncode, 1 if names else 0, run.stdout + run.stderr)
        return names

    def batch_compiles(self, folder):
        batch = folder / "unity_0_cxx.cxx"
        batch.write_text('#include "FirstTest.cpp"\n#include "SecondTest.cpp"\n')
        run = subprocess.run(["c++", "-std=c++20", "-fsyntax-only", "-Werror", str(batch)],
                             capture_output=True, text=True)
        return run.returncode == 0

    def test_cases(self):
        for name, first, second, expected in CASES:
            with self.subTest(name):
                root, folder = self.suite(first, second)
                self.assertEqual(self.reported(root), expected)
                self.assertEqual(self.batch_compiles(folder), not expected,
                                 "the compiler disagrees with the verdict")

    def test_library_sources_are_checked(self):
        # The libraries and tools compile in batches as the suites do; the Qt layer and the
        # loadable modules are libraries of their own.
        root = pathlib.Path(tempfile.mkdtemp(prefix="ky-names-"))
        self.addCleanup(shutil.rmtree, root)
        helper = "namespace {\nint helper() { return 1; }\n} // namespace\n"
        for source in ["src/demo/First.cpp", "src/demo/inner/Second.cpp", "src/demo/module/Loaded.cpp",
                       "src/platform/ui/Widget.cpp", "src/platform/Layer.cpp", "tools/gallery/main.cpp",
                       "tools/gallery/Sheet.cpp"]:
            (root / source).parent.mkdir(parents=True, exist_ok=True)
            (root / source).write_text(helper)
        run = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        self.assertEqual(run.returncode, 1, run.stderr)
        clashes = sorted(re.findall(r"defined by (.*): the suite", run.stdout))
        self.assertEqual(clashes, ["src/demo/First.cpp:2, src/demo/inner/Second.cpp:2",
                                   "tools/gallery/Sheet.cpp:2, tools/gallery/main.cpp:2"])

    def test_places_are_named(self):
        root, _ = self.suite("namespace {\nint a;\n\nint helper() { return 1; }\n}\n",
                             "\n\nint helper() { return 2; }\n")
        run = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        self.assertIn("tests/demo/FirstTest.cpp:4, tests/demo/SecondTest.cpp:3", run.stdout)


if __name__ == "__main__":
    unittest.main()
