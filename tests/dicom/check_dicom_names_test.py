#!/usr/bin/env python3
"""Runs scripts/check-dicom-names over a small tree of sources and compares what it refuses with
what each source should give. Usage: check_dicom_names_test.py REPOSITORY"""
import pathlib
import subprocess
import sys
import tempfile

# (path, text, the faults expected on its lines as "line: start of the fault")
CASES = [
    ("src/net/RawPair.cpp", "f.setString(0x0010, 0x0010, \"PN\", name);\n",
     ["1: raw tag (0010,0010)"]),
    ("src/net/PrivatePair.cpp", "\n  set.getElement(0x0019u,0x100C);\n", ["2: raw tag (0019,100C)"]),
    ("bench/net/Uid.cpp", 'add("1.2.840.10008.1.2.1");\n', ['1: UID literal "1.2.840.10008.1.2.1"']),
    ("src/net/JsonKey.cpp", 'object.first("00100010");\nfind("00080020.Value");\nconst char* d = "01234567";\n',
     ['1: tag key "00100010"', '2: tag key "00080020"']),
    ("src/net/HandVr.cpp", 'f.setString(tags::kPatientName, "PN", n);\nf.createElement(tags::kPixelData, "OB");\n'
     'f.setString(tags::kModality, "CT");\n', ['1: VR "PN" repeats']),
    ("src/net/Commented.cpp", "// (0x0008, 0x0020) is the study date, \"00080020\" in JSON\n", []),
    ("src/dicom/Tables.cpp", 'Key k{0x0008, 0x0020}; const char* u = "1.2.840.10008.1.2";\n', []),
    ("src/core/Ranges.cpp", "{0x1100, 0x115F}, {0x2E80, 0x303E},\n", []),
    ("tests/net/SomeTest.cpp", "file.setString(0x0008, 0x0016, \"UI\", \"1.2.840.10008.5.1.4.1.1.2\");\n", []),
    ("src/net/Clean.cpp", "file.setString(tags::kSOPClassUID, uids::kCTImageStorage);\n", []),
    # Message ids: a constant of any name holding a number, a bare id, an id in either branch.
    ("src/dialogs/Saved.cpp", "constexpr unsigned kSaveFailed = 3944;\nbox(util::getMessage(kSaveFailed));\n"
     "box(util::getMessage(\n    1293));\nbox(util::getMessage(all ? msg::kAll : 1288));\n",
     ["2: constant kSaveFailed", "4: bare message id 1293", "5: bare message id all ? msg::kAll : 1288"]),
    ("src/mainframe/Restart.h", "void restartWith(int viewer, int client, unsigned messageId);\n"
     "void warnUser(unsigned messageId);\n", []),
    ("src/mainframe/Restart.cpp", '#include "mainframe/Restart.h"\nrestartWith(1, 1, 1299);\nwarnUser(729);\n'
     "warnUser(msg::kFailedCreateListFile);\n", ["2: bare message id 1299", "3: bare message id 729"]),
    # A constant of an included header is seen too.
    ("src/shell/AboutBox.h", "struct AboutBox {\n    static constexpr unsigned kFaceMessage = 946;\n};\n", []),
    ("src/shell/AboutBox.cpp", '#include "shell/AboutBox.h"\nface = util::getMessage(AboutBox::kFaceMessage);\n'
     "face = util::getMessage(kFaceMessage);\n", ["2: constant kFaceMessage", "3: constant kFaceMessage"]),
    # A function of another file with a message parameter says nothing of a call here.
    ("src/server/Other.cpp", "fail(8, 0, text);\nwarnUser(729);\n", []),
    ("src/dialogs/Named.cpp", "constexpr unsigned kSaveFailed = msg::kFailedSaveComments;\n"
     "box(util::getMessage(kSaveFailed));\n// getMessage(1293) in a comment\n", []),
]


def main():
    repository = pathlib.Path(sys.argv[1])
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for path, text, _ in CASES:
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        run = subprocess.run([sys.executable, str(repository / "scripts" / "check-dicom-names"), str(root)],
                             capture_output=True, text=True)
    reported = run.stdout.splitlines()
    failures = []
    for path, _, expected in CASES:
        got = [line[len(path) + 1:] for line in reported if line.startswith(path + ":")]
        if len(got) != len(expected) or any(not g.startswith(e) for g, e in zip(got, expected)):
            failures.append("%s: expected %s, got %s" % (path, expected, got))
    want_status = 1 if any(expected for _, _, expected in CASES) else 0
    if run.returncode != want_status:
        failures.append("exit status %d, expected %d; stderr: %s" % (run.returncode, want_status, run.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
