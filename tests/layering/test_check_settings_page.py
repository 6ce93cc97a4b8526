#!/usr/bin/env python3
"""scripts/check-settings-page on small trees: a source file and a page, and the faults the
script reports for them."""
import importlib.machinery
import importlib.util
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
SCRIPT = ROOT / "scripts" / "check-settings-page"


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_settings_page", str(SCRIPT))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


CHECK = load_script()

CASES = [
    # name, source of src/app/Reader.cpp, page, the keys the script finds missing from the page
    ("a literal key of a site section",
     'void f(const IniFile& i) { i.getBool("RECV_REQUEST", "SHOWALLSTUDY", false); }\n',
     "Nothing.\n",
     ["[RECV_REQUEST] SHOWALLSTUDY"]),
    ("the same key named on the page",
     'void f(const IniFile& i) { i.getBool("RECV_REQUEST", "SHOWALLSTUDY", false); }\n',
     "`[RECV_REQUEST] SHOWALLSTUDY` keeps the dates out.\n",
     []),
    ("keys handed to a lambda and to a function through a parameter",
     'void f(const IniFile* local) {\n'
     '    const auto flag = [local](const char* key) {\n'
     '        return local->getBool("RECV_REQUEST", key, false);\n    };\n'
     '    a = flag("ONLY_ACCESSION");\n    b = flag("ACCESSION_WARNING1");\n}\n'
     'bool show(const IniFile* local, const char* browserKey) {\n'
     '    return local->getBool(kBrowser, browserKey, false);\n}\n'
     'constexpr const char* kBrowser = "BROWSER";\n'
     'void g() { show(nullptr, "IE_BROWSER_MANUAL"); }\n',
     "`ONLY_ACCESSION` only.\n",
     ["[BROWSER] IE_BROWSER_MANUAL", "[RECV_REQUEST] ACCESSION_WARNING1"]),
    ("a section named by a constant, a point getter",
     'constexpr char kMonitorSection[] = "MONITOR";\n'
     'void f(const IniFile& i) { i.getBool(kMonitorSection, "THUMB_INTERPORATE", false);\n'
     '    i.getPoint("MONITOR", "MONITOR_ROWCOL", {1, 1}); }\n',
     "Nothing.\n",
     ["[MONITOR] MONITOR_ROWCOL", "[MONITOR] THUMB_INTERPORATE"]),
    ("other sections, and keys of files other than the settings",
     'void f(const IniFile& i) { i.getBool("KyClient", "StatusBar", true);\n'
     '    i.getValue("PATH", "USERLISTEXPORTPATH", ""); }\n',
     "Nothing.\n",
     []),
]


class CheckSettingsPageTest(unittest.TestCase):
    def run_check(self, source, page):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for reader in CHECK.SOURCE_READERS:
                (root / reader).parent.mkdir(parents=True, exist_ok=True)
                (root / reader).write_text("", encoding="utf-8")
            (root / "src/app").mkdir(parents=True, exist_ok=True)
            (root / "src/app/Reader.cpp").write_text(source, encoding="utf-8")
            (root / "docs").mkdir()
            (root / CHECK.PAGE).write_text(page, encoding="utf-8")
            faults = []
            errors = sys.stderr
            try:
                sys.stderr = Collector(faults)
                sys.argv = ["check-settings-page", str(root)]
                status = CHECK.main()
            finally:
                sys.stderr = errors
            return status, "".join(faults)

    def test_keys_of_the_site_sections(self):
        for name, source, page, missing in CASES:
            with self.subTest(name):
                status, faults = self.run_check(source, page)
                found = sorted(line.split("the key ")[1].split(" it reads")[0]
                               for line in faults.splitlines() if " it reads " in line)
                self.assertEqual(found, missing, faults)
                self.assertEqual(status, 1 if missing else 0, faults)

    def test_a_numbered_looking_name_read_as_it_stands(self):
        source = 'void f(const IniFile& i) { i.getBool("RECV_REQUEST", "ACCESSION_WARNING2", false); }\n'
        status, faults = self.run_check(source, "`[RECV_REQUEST] ACCESSION_WARNING2` silences it.\n")
        self.assertEqual((status, faults), (0, ""))
        status, faults = self.run_check(source, "`ACCESSION_WARNING2` and `[RECV_REQUEST] NOT_READ`.\n")
        self.assertEqual(status, 1)
        self.assertIn("NOT_READ is read nowhere", faults)
        self.assertNotIn("ACCESSION_WARNING2", faults)


class Collector:
    def __init__(self, lines):
        self.lines = lines

    def write(self, text):
        self.lines.append(text)

    def flush(self):
        pass


if __name__ == "__main__":
    unittest.main()
