#!/usr/bin/env python3
"""Generates the three compiled-in message tables from the TSV files under data/messages, and
the named message ids (core/messages/MessageIds.h) from data/messages/names.tsv.

Each TSV has the columns id, english, japanese, third. Texts keep the two-character escapes
\\r, \\n and \\t; every other backslash is a literal backslash. Later files fill only the
columns that earlier files left empty, so quoted texts always win over our own wording; a file
that gives an id another text than an earlier one is refused (two developers took one id).
"""
import re
import sys

COUNT = 3973
THIRD_LAST = 3849      # the third table ends here
HONORIFIC = 2313       # Japanese only


def tsv_rows(path, width):
    """The rows of a TSV below its header, each cut or padded to width columns."""
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            line = line.rstrip("\n")
            if line:
                yield (line.split("\t") + [""] * width)[:width]


def read_rows(paths):
    texts = {}
    clashes = []
    for path in paths:
        for cols in tsv_rows(path, 4):
            mid = int(cols[0])
            if not 0 <= mid < COUNT:
                sys.exit(f"{path}: id {mid} out of range")
            have = texts.setdefault(mid, ["", "", ""])
            for i in range(3):
                if not have[i] and cols[i + 1]:
                    have[i] = cols[i + 1]
                elif have[i] and cols[i + 1] and cols[i + 1] != have[i]:
                    clashes.append(f"{path}: id {mid} has another text than an earlier file gives it")
    if clashes:
        sys.exit("two texts for one message id (choose a free id):\n" + "\n".join(clashes))
    return texts


PLACEHOLDER = re.compile(r"%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]")


def check_placeholders(texts):
    """A translated text must take the same printf arguments as the English one."""
    bad = []
    for mid, (e, j, t) in sorted(texts.items()):
        want = sorted(PLACEHOLDER.findall(e))
        for other in (j, t):
            if e and other and sorted(PLACEHOLDER.findall(other)) != want:
                bad.append(f"{mid}: {e!r} vs {other!r}")
    if bad:
        sys.exit("message placeholders differ between tables:\n" + "\n".join(bad))


def c_literal(text):
    out = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text) and text[i + 1] in "rnt":
            out.append("\\" + text[i + 1])
            i += 2
            continue
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "?":
            out.append("\\?")  # no trigraphs
        else:
            out.append(ch)
        i += 1
    return '"' + "".join(out) + '"'


def tables(texts):
    ja, en, third = [], [], []
    for mid in range(COUNT):
        e, j, t = texts.get(mid, ["", "", ""])
        fallback_en = e or f"(message {mid})"
        en.append(None if mid == HONORIFIC else fallback_en)
        ja.append(j or (e if e else f"(メッセージ {mid})"))
        if mid == HONORIFIC or mid > THIRD_LAST:
            third.append(None)
        else:
            third.append(t or fallback_en)
    return ja, en, third


def c_bytes(text):
    """The bytes that c_literal(text) stands for."""
    return re.sub(r"\\([rnt])", lambda m: {"r": "\r", "n": "\n", "t": "\t"}[m.group(1)], text).encode("utf-8")


def emit(name, table, out):
    """A table as one block of texts, each ended by its zero, and the offset of each id's text
    in it (kNoText for none): offsets need no relocation, so a start neither writes nor copies
    the table's pages. Equal texts share one place."""
    offsets = []
    starts = {}
    size = 0
    out.write(f"const char {name}Texts[] =\n")
    for text in table:
        if text is None:
            offsets.append("kNoText")
            continue
        if text not in starts:
            starts[text] = size
            size += len(c_bytes(text)) + 1
            out.write("    " + c_literal(text) + ' "\\0"\n')
        offsets.append(str(starts[text]))
    out.write("    ;\n\n")
    if size >= 0xFFFFFFFF:
        sys.exit(f"{name}: {size} bytes of texts do not fit the offsets")
    out.write(f"const std::uint32_t {name}Starts[kMessageCount] = {{\n")
    for at in range(0, len(offsets), 16):
        out.write("    " + ", ".join(offsets[at:at + 16]) + ",\n")
    out.write("};\n\n")
    out.write(f"const MessageTable {name}{{{name}Texts, {name}Starts}};\n\n")


NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")


def read_names(path, texts):
    """id -> name; every message of the tables has one name and no name stands for two ids."""
    names = {}
    for mid, name in tsv_rows(path, 2):
        if not NAME.match(name):
            sys.exit(f"{path}: {name!r} is not a name")
        names[int(mid)] = name
    faults = [f"{mid}: no name (add a line '{mid}<TAB>Name' to {path})" for mid in sorted(texts) if mid not in names]
    faults += [f"{mid}: named but has no text" for mid in sorted(names) if mid not in texts]
    seen = {}
    for mid, name in sorted(names.items()):
        if name in seen:
            faults.append(f"{mid}: the name {name} is taken by {seen[name]}")
        seen[name] = mid
    if faults:
        sys.exit("message names:\n" + "\n".join(faults))
    return names


def write_if_changed(path, text):
    """Leaves an unchanged file untouched, so that a changed text rebuilds no user of the ids."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def ids_header(names):
    lines = ["// Generated by cmake/gen_messages.py from data/messages/names.tsv; do not edit.",
             "#pragma once", "", "/// The id of every message of the tables, by name (util::getMessage(msg::kName)).",
             "namespace msg {", ""]
    lines += [f"inline constexpr unsigned k{name} = {mid};" for mid, name in sorted(names.items())]
    lines += ["", "} // namespace msg", ""]
    return "\n".join(lines)


def main():
    dest, ids_dest, names_path, *sources = sys.argv[1:]
    texts = read_rows(sources)
    check_placeholders(texts)
    write_if_changed(ids_dest, ids_header(read_names(names_path, texts)))
    ja, en, third = tables(texts)
    with open(dest, "w", encoding="utf-8") as out:
        out.write("// Generated by cmake/gen_messages.py from data/messages; do not edit.\n")
        out.write('#include "core/messages/MessageTables.h"\n\nnamespace util::detail {\n\n')
        emit("kJapaneseMessages", ja, out)
        emit("kEnglishMessages", en, out)
        emit("kThirdMessages", third, out)
        out.write("}  // namespace util::detail\n")


if __name__ == "__main__":
    main()
