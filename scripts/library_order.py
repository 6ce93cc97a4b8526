#!/usr/bin/env python3
"""Checks the library order of src/CMakeLists.txt, lowest first, over the whole tree.

  library_order.py includes ROOT   a library includes a header of a library linked after it
  library_order.py links BUILD     an archive leaves a symbol undefined that only a library
                                   linked after it defines (nm on the built archives)

The order is the folder list of ky_add_subfolders in src/CMakeLists.txt: a library may use
itself and the libraries before it. platform/ui is a library of its own (ky_platform_ui) right
above platform, which the headless areas of platform may not use, nor may any library below the
user interface (the first of UI_LIBRARIES in the order): the network stack and the sending work
never reach a widget.
"""
import pathlib
import re
import subprocess
import sys

UI_AREA = "platform/ui"
# The user-interface libraries, which alone may use the Qt layer; every library before the first
# of them in the order is headless.
UI_LIBRARIES = ("controls", "shell", "mainframe", "lists", "dialogs", "app")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
ARCHIVE = re.compile(r"^libky_(\w+)\.a$")
# nm -P types that define a symbol; U is a reference, and the weak references w and v need
# no definition.
DEFINING_TYPES = set("ABCDGRSTVWiu")

def library_order(root):
    """The folders of ky_add_subfolders in src/CMakeLists.txt, with platform/ui after platform."""
    text = (root / "src" / "CMakeLists.txt").read_text()
    text = re.sub(r"#[^\n]*", "", text)
    match = re.search(r"ky_add_subfolders\(([^)]*)\)", text)
    if not match:
        sys.exit("library_order: no ky_add_subfolders(...) list in src/CMakeLists.txt")
    order = match.group(1).split()
    if "platform" in order:
        order.insert(order.index("platform") + 1, UI_AREA)
    return order


def library_of(relative):
    """The library of a path below src/ or of an include path: its first folder, or platform/ui
    for the Qt layer; None for a path without a folder."""
    parts = relative.split("/")
    if len(parts) > 2 and parts[0] == "platform" and parts[1] == "ui":
        return UI_AREA
    return parts[0] if len(parts) > 1 else None


def headless_libraries(order):
    """The libraries below the first user-interface library, platform/ui left out."""
    floor = next((order.index(name) for name in order if name in UI_LIBRARIES), len(order))
    return {name for name in order[:floor] if name != UI_AREA}


def check_includes(root):
    src = root / "src"
    order = library_order(root)
    rank = {name: i for i, name in enumerate(order)}
    headless = headless_libraries(order)
    faults = [f"src/{folder.name} is not in the library order of src/CMakeLists.txt"
              for folder in sorted(src.iterdir()) if folder.is_dir() and folder.name not in rank]
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        own = library_of(relative)
        text = path.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            target = library_of(match.group(1))
            line = text.count("\n", 0, match.start()) + 1
            if target in rank and own in rank and rank[target] > rank[own]:
                faults.append(f"src/{relative}:{line}: library {own} includes {match.group(1)}, "
                              f"of {target}, which links after it")
            elif target == UI_AREA and own in headless:
                faults.append(f"src/{relative}:{line}: library {own} includes {match.group(1)}, "
                              f"of the Qt layer, below the user interface")
    return faults


def archive_symbols(archive):
    """(defined, undefined) external symbols of a static library."""
    out = subprocess.run(["nm", "-g", "-P", str(archive)], check=True, capture_output=True,
                         text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINING_TYPES:
            defined.add(name)
    return defined, undefined - defined


def check_links(root, build):
    order = library_order(root)
    archives = {}
    for path in (build / "src").rglob("libky_*.a"):
        match = ARCHIVE.match(path.name)
        name = match.group(1).replace("platform_ui", UI_AREA) if match else None
        if name in order:
            archives[name] = path
    libraries = [name for name in order if name in archives]
    symbols = {name: archive_symbols(archives[name]) for name in libraries}
    faults = []
    for i, name in enumerate(libraries):
        below = set().union(*(symbols[lower][0] for lower in libraries[:i]))
        missing = symbols[name][1] - below
        for upper in libraries[i + 1:]:
            for symbol in sorted(missing & symbols[upper][0]):
                faults.append(f"{archives[name].name}: needs {demangle(symbol)}, defined only by "
                              f"{archives[upper].name}, which links after it")
            missing -= symbols[upper][0]
    return faults


def demangle(symbol):
    result = subprocess.run(["c++filt", symbol], capture_output=True, text=True)
    return result.stdout.strip() or symbol


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("includes", "links"):
        sys.exit(__doc__)
    if sys.argv[1] == "includes":
        faults = check_includes(pathlib.Path(sys.argv[2]).resolve())
    else:
        build = pathlib.Path(sys.argv[2]).resolve()
        faults = check_links(pathlib.Path(__file__).resolve().parent.parent, build)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
