#!/usr/bin/env python3
"""The README's first command, as a newcomer runs it, without a display and with a time limit:
`scripts/run --once` in a fresh demo folder must build nothing new, start the client on the
sample studies, take the local samples in, run one viewer request over all four sources and
end with exit 0. Then its printout, the viewer's log, the local database and the screenshots of
the frame are checked, and how the demo runs without --once: no box is answered unseen, and a
second demo in the same runtime folder is refused at once.

usage: run_demo_test.py SOURCE_DIR BUILD_DIR
"""

import json
import os
import re
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

LIMIT_SECONDS = 420
# The build choices scripts/build takes from the environment; a tree configured otherwise (the
# sanitizer tree builds no benchmarks) would be configured anew and built again by the demo.
TREE_CHOICES = ("KY_WERROR", "KY_BUILD_BENCH")


def tree_choices(build):
    """The tree's own values of TREE_CHOICES, as its CMakeCache.txt holds them."""
    found = {}
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        name, _, value = line.partition(":BOOL=")
        if name in TREE_CHOICES:
            found[name] = value
    return found


def png_pixels(path):
    """Width, height and the decoded rows (filter bytes removed) of an 8-bit RGB(A) PNG."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path
    at, idat = 8, b""
    width = height = depth = kind = 0
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        if name == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
        elif name == b"IDAT":
            idat += body
        at += 12 + length
    assert depth == 8 and kind in (2, 6), "unexpected PNG form %d/%d" % (depth, kind)
    channels = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind_of_filter = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind_of_filter == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind_of_filter == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind_of_filter == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind_of_filter == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def check_not_blank(path):
    width, height, rows = png_pixels(path)
    assert width > 100 and height > 100, "%s is only %dx%d" % (path, width, height)
    colours = set()
    for row in rows[:: max(1, height // 40)]:
        for x in range(0, len(row), max(3, len(row) // 60)):
            colours.add(row[x])
    assert len(colours) > 2, "%s is blank" % path


def main():
    source, build = Path(sys.argv[1]), Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        runtime = scratch / "run"
        runtime.mkdir(mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(
            KY_HOME=str(scratch / "home"),
            XDG_DATA_HOME=str(scratch / "data"),
            XDG_RUNTIME_DIR=str(runtime),
            KY_BUILD_DIR=str(build),
        )
        choices = tree_choices(build)
        env.update(choices)
        result = subprocess.run(
            [str(source / "scripts/run"), "--once"],
            cwd=str(scratch),
            env=env,
            capture_output=True,
            text=True,
            timeout=LIMIT_SECONDS,
        )
        out = result.stdout + result.stderr
        print(out)
        assert result.returncode == 0, "scripts/run --once ended with %d" % result.returncode
        # The tree under test is the one the demo runs: kept as it was configured, nothing built.
        assert tree_choices(build) == choices, "the demo configured the tree anew"
        assert "ninja: no work to do." in out, "the demo built programs of the tree under test"
        home = scratch / "home"
        demo = home / "demo"

        # The printout names what the viewer got and what each source gave.
        assert "the viewer got: " in out and "/Study" in out, "no viewer line printed"
        counts = [line for line in out.splitlines() if "studies found:" in line]
        assert counts, "no counts printed"
        for source_name in ("image server", "local database", "DICOM peers", "DICOMweb"):
            assert source_name in counts[-1], source_name + " missing from " + counts[-1]

        # The viewer was started by the client with the language option and got the request.
        entries = [json.loads(line) for line in (demo / "viewer.log").read_text().splitlines() if line.strip()]
        starts = [e for e in entries if e.get("event") == "start"]
        assert starts and starts[0]["argv"][-1].startswith("/VLOCALE|"), starts
        shown = [e for e in entries if e.get("event") == "message" and e.get("dwData") == 1038]
        assert shown and "KY0001" in shown[-1]["text"], shown

        # The take-in registered the local samples through the client, and said how many files
        # it took (the demo made the database's tables itself).
        with sqlite3.connect(str(home / "localdb.sqlite3")) as db:
            assert db.execute("SELECT count(*) FROM LocalStudy").fetchone()[0] == 2
        said = [line for line in out.splitlines() if "the take-in said: " in line]
        assert said and re.search(r"\b7\b.*\b0\b", said[-1]), said
        assert "MESSAGEBOX_LOG=" in (home / "KyLocal.ini").read_text(), "--once answers the boxes"

        # The frame drawn offscreen at start-up and at the close.
        for name in ("start.png", "close.png"):
            check_not_blank(demo / "screenshots" / name)

        # A second run reuses the samples and the demo's own settings file.
        again = subprocess.run(
            [str(source / "scripts/run-client"), "--once"], env=env, capture_output=True, text=True, timeout=LIMIT_SECONDS
        )
        assert again.returncode == 0, again.stdout + again.stderr
        assert "made " not in again.stdout, "the samples were made again"

        # Without --once the boxes wait for the user (a Delete asks first). Meanwhile a second
        # demo in the same runtime folder would hand its start to the running client: refused.
        shown = subprocess.Popen(
            [str(source / "scripts/run-client")], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True
        )
        try:
            for line in shown.stdout:
                if "Ctrl-C ends the demo" in line:
                    break
            settings = (home / "KyLocal.ini").read_text()
            assert "MESSAGEBOX_LOG" not in settings and "FOLDER_ANSWER" not in settings, settings
            other = subprocess.run(
                [str(source / "scripts/run-client"), "--once"],
                env=dict(env, KY_HOME=str(scratch / "other")),
                capture_output=True,
                text=True,
                timeout=60,
            )
            assert other.returncode != 0 and "another kyclient is running (PID " in other.stdout, other.stdout
            assert "made " not in other.stdout, "refused before anything is made"
        finally:
            shown.send_signal(signal.SIGINT)
            shown.communicate(timeout=120)

        # A settings file that is not the demo's is never overwritten.
        (home / "KyLocal.ini").write_text("[GENERAL]\nINSTANCE=\n")
        refused = subprocess.run(
            [str(source / "scripts/run-client"), "--once"], env=env, capture_output=True, text=True, timeout=LIMIT_SECONDS
        )
        assert refused.returncode != 0 and "not the demo's" in refused.stdout, refused.stdout
        assert (home / "KyLocal.ini").read_text() == "[GENERAL]\nINSTANCE=\n"
    print("run demo: passed")


if __name__ == "__main__":
    main()
