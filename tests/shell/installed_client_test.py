#!/usr/bin/env python3
"""The client as a user installs it: `cmake --install BUILD --prefix <temp>`, then the installed
program started from a fresh home with nothing but the sample settings its first start puts
there, on an English system (LANG=en_US.UTF-8). It must create its SQLite local database, take
the demo's local sample files in with its take-in command (its box in English), and find them
and the image server stand-in's study in one search request; the viewer gets /VLOCALE|en.
Nothing of the build tree or the repository is in its program folder. The program of the
build tree, started the same way on a Thai system, must do the same in Thai (the Thai resources
with the English messages, /VLOCALE|th), and so must a copy of that program standing alone,
which puts the files it ships into the program folder at its first start.

usage: installed_client_test.py SOURCE_DIR BUILD_DIR
"""

import importlib.machinery
import importlib.util
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
from pathlib import Path

LIMIT_SECONDS = 60


def load_demo(source):
    """scripts/run-client as a module: its samples, stand-ins and window calls."""
    loader = importlib.machinery.SourceFileLoader("run_client", str(source / "scripts/run-client"))
    spec = importlib.util.spec_from_loader("run_client", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def last_search(profile):
    """The last search's line of the client's log."""
    found = ""
    for path in sorted((profile / "log").rglob("*")):
        if path.is_file():
            for line in path.read_text(errors="replace").splitlines():
                if "Search done:" in line or "Search failed:" in line:
                    found = line
    return found


def show_logs(scratch):
    """What the client, the viewer and the server wrote, for a failure's report."""
    for path in sorted(scratch.rglob("*")):
        if path.is_file() and (path.suffix in (".log", ".out", ".txt") or "/log/" in str(path)):
            print("==== %s\n%s" % (path, path.read_text(errors="replace")[-6000:]))


def fresh_environment(scratch, locale):
    runtime = scratch / "run"
    runtime.mkdir(mode=0o700)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("KY_", "XDG_", "LC_")) and k not in ("DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE")}
    env.update(HOME=str(scratch / "user"), XDG_RUNTIME_DIR=str(runtime), LANG=locale,
               QT_QPA_PLATFORM="offscreen")
    return env


def install(build, prefix):
    """cmake --install into the prefix, and what it must hold."""
    installed = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                               capture_output=True, text=True)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    for shipped in ("bin/kyclient", "lib/kyclient/kydicomjson.so", "lib/kyclient/kydcmtkjpeg.so",
                    "lib/kyclient/kypreview.so", "share/kyclient/lang/en/KyClientConfig.res",
                    "share/kyclient/sql/ConnectCheck.sql", "share/kyclient/sql/sqlite/localdb.sql",
                    "share/kyclient/settings/KyLocal.ini", "share/doc/kyclient/README.md"):
        assert (prefix / shipped).is_file(), shipped + " is not installed"
    entry = (prefix / "share/applications/kyclient-search.desktop").read_text()
    assert 'Exec="%s/bin/kyclient"\n' % prefix in entry, entry
    # The help sends an installed client's user to the settings page where it is installed.
    usage = subprocess.run([str(prefix / "bin/kyclient"), "--help"], capture_output=True, text=True)
    assert "configuration.md,\nin share/doc/kyclient/ of the installation" in usage.stdout, usage.stdout
    assert (prefix / "share/doc/kyclient/configuration.md").is_file()


def first_user_run(demo_script, source, build, kyclient, scratch, samples, locale, language, alone):
    """A user's first runs of the program from a fresh home of their own, on a system of the
    locale, whose language the client and the viewer then speak. A program that stands alone
    puts its own files into the program folder at its first start; the others use theirs."""
    env = fresh_environment(scratch, locale)
    home = scratch / "user/.local/share/kyclient"
    # The first start puts the sample settings there (this one ends at once: no client runs).
    first = subprocess.run([kyclient, "/Cclear"], env=env, capture_output=True, text=True, timeout=LIMIT_SECONDS)
    assert first.returncode == 0, first.stdout + first.stderr
    assert (home / "KyLocal.ini").read_text() == (source / "data/settings/KyLocal.ini").read_text()

    # What the user adds: the image server, the viewer, and (for a run without a user) the
    # answers of the take-in's folder picker and box.
    demo = scratch / "demo"
    demo.mkdir()
    children = demo_script.Children()
    try:
        server_port = demo_script.start_zubserver(children, build, demo, samples)
        demo_script.install_viewer(build, home, demo)
        with open(home / "KyLocal.ini", "a") as settings:
            settings.write("\n[SERVER]\nOPTION=http://127.0.0.1:%d/ZubServer/ZubServer.dll\n"
                           "[DEBUG]\nMESSAGEBOX_LOG=%s\nFOLDER_ANSWER=%s\n"
                           % (server_port, demo / "boxes.txt", samples / "local"))
        client = demo_script.Client(build, env)
        started = children.start("kyclient", [kyclient], open(demo / "client.out", "w"), env=env)
        demo_script.wait_until(lambda: started.pid in client.owners(demo_script.CLIENT_CLASS)
                               or started.poll() is not None, LIMIT_SECONDS, "the client's window")
        assert started.poll() is None, (demo / "client.out").read_text()
        # The started client leaves its local database to the first use (the take-in below),
        # which makes it, tables and all, from the shipped files.
        assert not (home / "localdb.sqlite3").exists()
        copied = [(home / name).is_file() for name in ("lang/en/KyClientConfig.res", "sql/ConnectCheck.sql",
                                                       "sql/sqlite/localdb.sql")]
        assert copied == [alone] * 3, copied

        demo_script.take_in_local_samples(client, home, demo)
        boxes = (demo / "boxes.txt").read_text()
        assert "Importing is completed. 7 files taken in, 0 skipped." in boxes, boxes
        with sqlite3.connect(str(home / "localdb.sqlite3")) as db:
            assert db.execute("SELECT count(*) FROM LocalStudy").fetchone()[0] == 2

        assert client.copydata(demo_script.ACCEPT_REQUEST, "ID|KY0001") == "100"
        assert client.send(demo_script.RUN_REQUEST) == "100"
        profile = scratch / "user/.local/share/WYN/Kylite"
        demo_script.wait_until(lambda: "image server" in last_search(profile), LIMIT_SECONDS, "the search")
        counts = last_search(profile)
        assert "Search done: 2 studies; image server 1, local database 1" in counts, counts
        viewer = (demo / "viewer.log").read_text()
        assert '"/VLOCALE|%s"]' % language in viewer, viewer
        logged = "".join(path.read_text(errors="replace") for path in (profile / "log").rglob("*") if path.is_file())
        assert "Language : %s\n" % language in logged and "Resource handle error" not in logged, logged
        demo_script.close_client(client, started)
        assert started.returncode == 0, (demo / "client.out").read_text()
    except (AssertionError, RuntimeError):
        show_logs(scratch)
        raise
    finally:
        children.stop_all()


def main():
    source, build = Path(sys.argv[1]), Path(sys.argv[2])
    demo_script = load_demo(source)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        samples = scratch / "samples"
        demo_script.make_samples(samples)
        prefix = scratch / "prefix"
        install(build, prefix)
        # The installed program on an English system; the build's own on a Thai one, whose
        # language has its resources and the English messages.
        # A copy of the program alone, without the files beside it or a prefix.
        alone = scratch / "alone/bin/kyclient"
        alone.parent.mkdir(parents=True)
        shutil.copy(build / "src/app/kyclient", alone)
        runs = (("installed", prefix / "bin/kyclient", "en_US.UTF-8", "en", False),
                ("build", build / "src/app/kyclient", "th_TH.UTF-8", "th", False),
                ("lone", alone, "en_GB.UTF-8", "en", True))
        for name, kyclient, locale, language, copies in runs:
            print("the %s program: %s, %s" % (name, kyclient, locale))
            user = scratch / name
            user.mkdir()
            first_user_run(demo_script, source, build, str(kyclient), user, samples, locale, language, copies)
    print("installed client: passed")


if __name__ == "__main__":
    main()
