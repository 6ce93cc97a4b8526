#!/usr/bin/env python3
"""The demo scripts as a user meets them before the demo runs: `scripts/run --help` answers
without installing or building anything, and a KY_DEMO_SETTINGS file's keys replace the demo's
own in the settings scripts/run-client writes (the client takes the first value of a key), and
a database it names keeps the demo in this machine's network.

usage: run_scripts_test.py SOURCE_DIR
"""

import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def check_help_answers_first(source, scratch):
    """scripts/run in a tree whose other scripts only leave a mark: --help leaves none."""
    tree = scratch / "tree"
    (tree / "scripts").mkdir(parents=True)
    shutil.copy(source / "scripts/run", tree / "scripts/run")
    marks = scratch / "marks"
    for name in ("install-deps", "build", "run-client"):
        script = tree / "scripts" / name
        script.write_text("#!/bin/sh\necho %s >> '%s'\n" % (name, marks))
        script.chmod(0o755)
    for argument in ("--help", "-h"):
        result = subprocess.run([str(tree / "scripts/run"), argument], capture_output=True, text=True, timeout=60)
        assert result.returncode == 0, result.stderr
        assert "usage: scripts/run" in result.stdout and "--once" in result.stdout, result.stdout
        assert not marks.exists(), "scripts/run %s ran %s" % (argument, marks.read_text())
    # Without it the scripts run in their order.
    subprocess.run([str(tree / "scripts/run"), "--once"], check=True, capture_output=True, timeout=60)
    assert marks.read_text().split() == ["install-deps", "build", "run-client"], marks.read_text()


def first_values(text):
    """The value of each (section, key) as the client reads it: the first one."""
    values, section = {}, None
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif section and "=" in line and not line.startswith(";"):
            key, value = line.split("=", 1)
            values.setdefault((section, key.strip()), value)
    return values


def load_run_client(source):
    loader = importlib.machinery.SourceFileLoader("run_client", str(source / "scripts/run-client"))
    spec = importlib.util.spec_from_loader("run_client", loader)
    run_client = importlib.util.module_from_spec(spec)
    loader.exec_module(run_client)
    return run_client


def check_own_settings_win(source, scratch):
    run_client = load_run_client(source)
    home = scratch / "home"
    demo = home / "demo"
    demo.mkdir(parents=True)
    own = scratch / "own.ini"
    own.write_text(
        "[LOCALDB]\nCONNECT_STRING=DRIVER={PostgreSQL Unicode};Server=db;Database=ky\n"
        "[FINDPROGRAM]\nPROGRAM1=/usr/bin/true\n"
    )
    os.environ["KY_DEMO_SETTINGS"] = str(own)
    run_client.write_settings(home, demo, demo / "samples", 1, 2, 3, False, False)
    text = (home / "KyLocal.ini").read_text()
    assert text.startswith(run_client.MARK), "the demo's mark stays first"
    values = first_values(text)
    assert values[("LOCALDB", "CONNECT_STRING")] == "DRIVER={PostgreSQL Unicode};Server=db;Database=ky", text
    assert text.count("CONNECT_STRING=") == 1, text
    assert values[("LOCALDB", "NAME")] == "Local", "the demo's other keys stay"
    assert values[("FINDPROGRAM", "PROGRAM1")] == "/usr/bin/true"
    assert values[("FINDSCP", "SCP1")].startswith("Orthanc-DICOM/"), text


def check_own_database_keeps_the_machines_network(source, scratch):
    """As root the demo would run in a loopback-only network of its own, where the database a
    KY_DEMO_SETTINGS file names (on this machine or another) is out of reach."""
    run_client = load_run_client(source)
    cases = [
        # settings file, whether the demo goes into its own network
        (None, True),
        ("[FINDPROGRAM]\nPROGRAM1=/usr/bin/true\n", True),
        ("[LOCALDB]\n;CONNECT_STRING=DRIVER={PostgreSQL Unicode};Server=db\n", True),
        ("[LOCALDB]\nCONNECT_STRING=DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Database=ky\n", False),
        ("[FINDPROGRAM]\nPROGRAM1=/usr/bin/true\n[LOCALDB]\nCONNECT_STRING=DSN=ky\n", False),
    ]
    entered = []

    def no_exec(_file, argv, _env):
        entered.append(argv)
        raise SystemExit("entered")

    saved = (os.environ.get("KY_DEMO_SETTINGS"), os.environ.get("KY_DEMO_NETNS"), os.execvpe)
    os.environ.pop("KY_DEMO_NETNS", None)
    os.execvpe = no_exec
    # Only root makes the namespace; the choice of the settings is checked for anyone.
    can_unshare = shutil.which("unshare") and os.geteuid() == 0
    try:
        for text, private in cases:
            os.environ.pop("KY_DEMO_SETTINGS", None)
            if text is not None:
                own = scratch / "network.ini"
                own.write_text(text)
                os.environ["KY_DEMO_SETTINGS"] = str(own)
            assert run_client.own_hosts_named() == (not private), text
            if can_unshare and not re.match(r"^[^:/]+:", os.environ.get("DISPLAY", "")):
                entered.clear()
                try:
                    run_client.in_namespace()
                except SystemExit:
                    pass
                assert bool(entered) == private, (text, entered)
    finally:
        os.execvpe = saved[2]
        for name, value in (("KY_DEMO_SETTINGS", saved[0]), ("KY_DEMO_NETNS", saved[1])):
            os.environ.pop(name, None)
            if value is not None:
                os.environ[name] = value


def main():
    source = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as scratch:
        check_help_answers_first(source, Path(scratch))
        check_own_settings_win(source, Path(scratch))
        check_own_database_keeps_the_machines_network(source, Path(scratch))
    print("run scripts: passed")


if __name__ == "__main__":
    main()
