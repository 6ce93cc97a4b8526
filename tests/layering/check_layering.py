#!/usr/bin/env python3
"""Fails when Qt reaches below the user interface: a Qt include or a Qt library in a folder
that must build without Qt (the headless subsystems and every platform area but ui)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
headless = ["core", "dicom", "image", "records", "imagerec", "server", "localdb", "appbase",
            "profiles", "net", "transfer", "annot", "annotclin", "measure"]
folders = [root / "src" / name for name in headless]
folders += [p for p in (root / "src" / "platform").iterdir() if p.is_dir() and p.name != "ui"]
include = re.compile(r'^\s*#\s*include\s*[<"](Q[A-Za-z]|qt[0-9]?/|Qt)', re.M)
link = re.compile(r"Qt[56]?::|Qt6|find_package\(\s*Qt", re.M)
faults = []
for folder in folders:
    if not folder.is_dir():
        continue
    for path in folder.rglob("*"):
        if path.suffix in (".h", ".hpp", ".cpp", ".cc"):
            if include.search(path.read_text(errors="replace")):
                faults.append(f"{path.relative_to(root)}: includes Qt")
        elif path.name in ("CMakeLists.txt", "deps.cmake"):
            if link.search(path.read_text(errors="replace")):
                faults.append(f"{path.relative_to(root)}: links Qt")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
