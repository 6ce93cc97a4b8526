#!/usr/bin/env python3
"""Writes the named tag constants from the data dictionary:
gen_dicom_tags.py TagDic.dic TagKeywords.txt OUT_DIR writes OUT_DIR/Tags.h (one `tags::kKeyword`
per dictionary entry with a keyword, carrying the entry's VR) and OUT_DIR/TagKeywords.cpp (the
keyword of a tag, for QIDO and for reports)."""
import os
import sys


def read_dictionary(path):
    """(group, element) -> VR of every entry without an x placeholder."""
    vrs = {}
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("latin-1").rstrip("\r\n")
            if len(line) < 12 or "x" in line[:9].lower() or line[4] != " ":
                continue
            key = (int(line[0:4], 16), int(line[5:9], 16))
            vrs.setdefault(key, line[10:12])
    return vrs


def read_keywords(path):
    pairs = []
    with open(path) as f:
        for line in f:
            group, element, keyword = line.split()
            pairs.append(((int(group, 16), int(element, 16)), keyword))
    return pairs


def header(entries):
    out = ["// Generated from TagDic.dic and TagKeywords.txt by gen_dicom_tags.py; do not edit.",
           "#pragma once", "", '#include "dicom/DicomTag.h"', "", "namespace tags {", ""]
    for (group, element), keyword, vr in entries:
        out.append('inline constexpr DicomTag k%s{0x%04X, 0x%04X, "%s"};' % (keyword, group, element, vr))
    out += ["", "} // namespace tags", ""]
    return "\n".join(out)


def source(entries):
    out = ["// Generated from TagKeywords.txt by gen_dicom_tags.py; do not edit.",
           "#include <algorithm>", "#include <iterator>", "", '#include "dicom/DicomTag.h"', "",
           "namespace {", "", "struct KeywordEntry {", "    std::uint32_t tag;",
           "    const char* keyword;", "};", "", "// In ascending tag order.",
           "const KeywordEntry kKeywords[] = {"]
    for (group, element), keyword, _vr in sorted(entries):
        out.append('    {0x%04X%04Xu, "%s"},' % (group, element, keyword))
    out += ["};", "", "} // namespace", "",
            "std::string_view DicomTag::keyword() const {",
            "    const std::uint32_t key = value();",
            "    const auto* it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), key,",
            "                                      [](const KeywordEntry& e, std::uint32_t k) { return e.tag < k; });",
            "    return it != std::end(kKeywords) && it->tag == key ? it->keyword : std::string_view();",
            "}", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    # Leaves an unchanged file alone so that its includers are not rebuilt.
    if os.path.exists(path) and open(path).read() == text:
        return
    with open(path, "w") as f:
        f.write(text)


def main():
    dictionary, keywords, out_dir = sys.argv[1:4]
    vrs = read_dictionary(dictionary)
    entries = [(key, keyword, vrs[key]) for key, keyword in read_keywords(keywords) if key in vrs]
    os.makedirs(out_dir, exist_ok=True)
    write_if_changed(os.path.join(out_dir, "Tags.h"), header(entries))
    write_if_changed(os.path.join(out_dir, "TagKeywords.cpp"), source(entries))


if __name__ == "__main__":
    main()
