#!/usr/bin/env python3
"""Checks that scripts/deps names every Debian package the build's own look-ups found.

  check_deps.py ROOT BUILD

A fresh Debian 12 machine gets only what scripts/install-deps installs: the packages of
scripts/deps/*.txt and what they depend on (no recommends). A library that another package
happened to bring onto the machine builds here and fails there. So every file that a
find_package, pkg_check_modules, find_library, find_path or find_program of the project's
CMake files put into BUILD/CMakeCache.txt must come from a listed package, from one of their
dependencies, or from the base system (essential and required packages).
"""
import os
import pathlib
import re
import subprocess
import sys

CMAKE_FILES = ("CMakeLists.txt", "*.cmake")
SKIPPED_FOLDERS = {"build", ".git"}
FIND_PACKAGE = re.compile(r"\bfind_package\s*\(\s*([A-Za-z0-9_]+)", re.I)
PKG_CHECK = re.compile(r"\bpkg_check_modules\s*\(\s*([A-Za-z0-9_]+)", re.I)
FIND_VARIABLE = re.compile(r"\bfind_(?:library|path|program|file)\s*\(\s*([A-Za-z0-9_]+)", re.I)
CACHE_PATH = re.compile(r"^([^#/\n][^:=\n]*):(FILEPATH|PATH)=(/.*)$", re.M)
# Cache entries of a package that are not spelt after its name.
CACHE_PREFIXES = {"PkgConfig": ["PKG_CONFIG_"]}
# Entries of a package that its find module fills with folders every build has.
SHARED_FOLDERS = {"/usr/include", "/usr/lib"}
BASE_PRIORITIES = {"required"}


def cmake_files(root):
    for pattern in CMAKE_FILES:
        for path in root.rglob(pattern):
            if not SKIPPED_FOLDERS & set(path.relative_to(root).parts[:1]):
                yield path


def cache_prefixes(root):
    """The cache entry prefixes, lower case, of the project's own look-ups."""
    prefixes = set()
    for path in cmake_files(root):
        text = re.sub(r"#[^\n]*", "", path.read_text())
        for name in FIND_PACKAGE.findall(text):
            prefixes.update(p.lower() for p in CACHE_PREFIXES.get(name, [name]))
        prefixes.update("pkgcfg_lib_" + name.lower() + "_" for name in PKG_CHECK.findall(text))
        prefixes.update(name.lower() for name in FIND_VARIABLE.findall(text))
    return prefixes


def found_paths(cache_text, prefixes):
    """(entry, path) of every cached file or folder that one of the prefixes found."""
    found = []
    for entry, _kind, value in CACHE_PATH.findall(cache_text):
        value = value.strip()
        if value.endswith("-NOTFOUND") or value in SHARED_FOLDERS or not os.path.exists(value):
            continue
        if any(entry.lower().startswith(prefix) for prefix in prefixes):
            found.append((entry, value))
    return found


def listed_packages(root):
    names = set()
    for path in sorted((root / "scripts" / "deps").glob("*.txt")):
        names.update(re.sub(r"#[^\n]*", "", path.read_text()).split())
    return names


def parse_installed(status_text):
    """{package: (essential or required, [[alternative, ...], ...], [provided, ...])} from lines
    'package<TAB>essential<TAB>priority<TAB>provides<TAB>depends, pre-depends'."""
    installed = {}
    for line in status_text.splitlines():
        fields = line.split("\t")
        if len(fields) != 5:
            continue
        package, essential, priority, provides, depends = fields
        groups = []
        for group in depends.split(","):
            alternatives = [bare_name(a) for a in group.split("|") if bare_name(a)]
            if alternatives:
                groups.append(alternatives)
        base = essential == "yes" or priority in BASE_PRIORITIES
        installed[package] = (base, groups, [bare_name(p) for p in provides.split(",") if bare_name(p)])
    return installed


def bare_name(relation):
    """'libfoo:any (>= 1.2)' is libfoo."""
    return re.sub(r"\(.*?\)|\[.*?\]|<.*?>", "", relation).strip().split(":")[0]


def closure(installed, roots):
    """The installed packages that the roots and the base system bring, through their depends."""
    providers = {}
    for package, (_base, _groups, provides) in installed.items():
        for name in [package, *provides]:
            providers.setdefault(name, []).append(package)
    todo = [p for p in roots if p in installed] + [p for p, v in installed.items() if v[0]]
    seen = set()
    while todo:
        package = todo.pop()
        if package in seen:
            continue
        seen.add(package)
        for group in installed[package][1]:
            for alternative in group:
                todo.extend(providers.get(alternative, []))
    return seen


def owners(paths):
    """{path: [package, ...]} from dpkg -S, following a link that no package owns (the
    alternatives of /usr/bin/c++) to the file it names."""
    paths = list(dict.fromkeys(paths))
    targets = {path: os.path.realpath(path) for path in paths}
    queried = sorted(set(paths) | set(targets.values()))
    # One query for all: a path no package owns only makes dpkg-query end with status 1.
    run = subprocess.run(["dpkg-query", "-S", *queried], capture_output=True, text=True) if queried else None
    by_path = {}
    for line in run.stdout.splitlines() if run else []:
        packages, _sep, path = line.rpartition(": ")
        if path in queried and packages:
            by_path[path] = [p.strip().split(":")[0] for p in packages.split(",")]
    result = {}
    for path in paths:
        packages = by_path.get(path) or by_path.get(targets[path])
        if packages:
            result[path] = packages
    return result


def installed_status():
    fields = "${Package}\t${Essential}\t${Priority}\t${Provides}\t${Depends}, ${Pre-Depends}\t${db:Status-Status}\n"
    run = subprocess.run(["dpkg-query", "-W", "-f=" + fields], capture_output=True, text=True, check=True)
    return "\n".join(l.rsplit("\t", 1)[0] for l in run.stdout.splitlines() if l.endswith("\tinstalled"))


def check(root, build, listed=None):
    """Faults as text lines: a found file that no listed package brings."""
    listed = listed_packages(root) if listed is None else listed
    found = found_paths((build / "CMakeCache.txt").read_text(), cache_prefixes(root))
    brought = closure(parse_installed(installed_status()), listed)
    owned = owners([path for _entry, path in found])
    faults = []
    for entry, path in found:
        packages = owned.get(path)
        if not packages:
            faults.append(f"{entry}={path}: no Debian package owns it")
        elif not brought & set(packages):
            faults.append(f"{entry}={path}: from {', '.join(packages)}, which scripts/deps does not bring")
    return faults


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    faults = check(pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]).resolve())
    for fault in faults:
        print("check_deps:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
