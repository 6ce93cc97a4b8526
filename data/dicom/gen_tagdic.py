#!/usr/bin/env python3
"""Writes TagDic.dic, the built-in data dictionary, from the DICOM data dictionary that Debian's
python3-pydicom carries (the attribute names, VRs and VMs of PS3.6 and the command elements of
PS3.7). Run by hand when the standard moves on: /usr/bin/python3 gen_tagdic.py > TagDic.dic
With the argument "keywords" it writes TagKeywords.txt instead, the attribute keywords the
build turns into named tag constants: /usr/bin/python3 gen_tagdic.py keywords > TagKeywords.txt

TagDic.dic line format (fixed 16-character head, CR LF ends every line):
  GGGG EEEE VR VM Name[<TAB>display format[<TAB>scale]]
Repeating groups are listed once, as 5000 (curves) and 6000 (overlays); the lookup folds the
others onto them. The repeating elements of group 0028 keep their x placeholder and sort after
the real entries, so the real entry of a tag always comes first.
"""
import sys

from pydicom._dicom_dict import DicomDictionary, RepeatersDictionary

FORMATS = {
    (0x0018, 0x0060): "%g kVp",
    (0x0018, 0x0082): "TI:%g",
    (0x0018, 0x1150): "%g msec",
    (0x0018, 0x1151): "%g mA",
    (0x0018, 0x1153): "%g mAs\t0.001",
    (0x0018, 0x11A0): "%g mm",
    (0x0018, 0x11A2): "%g N",
}


def vr_of(text):
    if text == "NONE":
        return "**"
    if text == "OB or OW":
        return "OW"
    return text.split(" or ")[0]


def vm_of(text):
    top = text.split("-")[-1]
    if "n" in top:
        return "n "
    return top if len(top) == 2 else top + " "


def entries():
    for tag, (vr, vm, name, _retired, keyword) in DicomDictionary.items():
        yield "%04X" % (tag >> 16), "%04X" % (tag & 0xFFFF), vr, vm, name, keyword
    for mask, (vr, vm, name, _retired, keyword) in RepeatersDictionary.items():
        group, element = mask[:4].upper(), mask[4:].upper()
        if group in ("50XX", "60XX"):
            yield group[:2] + "00", element, vr, vm, name, keyword
        elif group == "0028" and "X" in element:
            yield group, element.replace("X", "x"), vr, vm, name, keyword


def sort_key(entry):
    return int(entry[0], 16), int(entry[1].replace("x", "0"), 16)


def keyword_lines():
    """One "GGGG EEEE Keyword" line per dictionary tag with a keyword (LF line ends)."""
    seen = set()
    for group, element, _vr, _vm, _name, keyword in sorted(entries(), key=sort_key):
        if "x" in element or not keyword or (group, element) in seen:
            continue
        seen.add((group, element))
        yield "%s %s %s\n" % (group, element, keyword)


def main():
    if sys.argv[1:] == ["keywords"]:
        sys.stdout.write("".join(keyword_lines()))
        return
    seen = set()
    out = []
    for group, element, vr, vm, name, _keyword in sorted(entries(), key=sort_key):
        if (group, element) in seen:
            continue
        seen.add((group, element))
        text = name[:79]
        fmt = FORMATS.get((int(group, 16), int(element, 16))) if "x" not in element else None
        if fmt:
            text += "\t" + fmt
        out.append("%s %s %s %s %s\r\n" % (group, element, vr_of(vr), vm_of(vm), text))
    sys.stdout.buffer.write("".join(out).encode("ascii"))


if __name__ == "__main__":
    main()
