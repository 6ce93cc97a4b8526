/*
 * Checks a parsed DICOM data set against what DCMTK's dcmdump prints for the same file. run() gets
 * the text, parse() turns it into lines with depth, tag, VR, value and length, and compare()
 * flattens the SFElementSet into the same print order and walks both lists in step. The result is
 * a description of the first difference, or an empty string when there is none. Values are read by
 * the VR that dcmdump printed, not by ours. Differences that are intended, such as dropped group
 * lengths, are filtered out before or during the walk.
 */
#include "support/DcmDump.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#include "dicom/SFElement.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFElementUN.h"
#include "dicom/VR.h"
#include "support/TestSupport.h"

namespace dcmdump {

namespace {

// Accepts lower-case digits only, as dcmdump prints them. Text too short for four digits is
// refused before it is read.
bool isHex4(const std::string& t, std::size_t at) {
    if (at + 4 > t.size()) {
        return false;
    }
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = t[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The tail after a value: "#", blanks, the length, ", ", the multiplicity digits, a blank.
bool readTail(const std::string& t, std::size_t hash, std::string& length) {
    std::size_t i = hash + 1;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) {
        ++i;
    }
    const std::size_t comma = t.find(", ", i);
    // The length must be non-empty and free of blanks. This is what rejects a " #" inside a value
    // that merely looks like the start of a tail.
    if (comma == std::string::npos || comma == i || t.find(' ', i) < comma) {
        return false;
    }
    std::size_t d = comma + 2;
    const std::size_t digits = d;
    while (d < t.size() && std::isdigit(static_cast<unsigned char>(t[d]))) {
        ++d;
    }
    // For "# 10, 1 PatientID" the digit run is "1" and the blank before the name ends it. A tail
    // without digits or without that blank is refused.
    if (d == digits || d >= t.size() || t[d] != ' ') {
        return false;
    }
    length = t.substr(i, comma - i);
    return true;
}

// One dcmdump line "<indent>(gggg,eeee) VR value # length, vm name"; a hand parser, because
// std::regex recurses per character and overflows the stack on long value lines.
bool parseLine(const std::string& t, Line& l) {
    std::size_t i = t.find_first_not_of(' ');
    // Fixed offsets from the opening bracket: group at 1, comma at 5, element at 6, closing
    // bracket at 10, VR at 12 and 13, value from 15. The size test comes before the direct
    // accesses beyond the bracket, so short lines are refused without reading past their end.
    if (i == std::string::npos || t[i] != '(' || !isHex4(t, i + 1) || t.size() < i + 16 || t[i + 5] != ',' ||
        !isHex4(t, i + 6) || t[i + 10] != ')' || t[i + 11] != ' ' ||
        std::isspace(static_cast<unsigned char>(t[i + 12])) ||
        std::isspace(static_cast<unsigned char>(t[i + 13])) || t[i + 14] != ' ') {
        return false;
    }
    const std::size_t valueStart = i + 15;
    // The search runs from the right, so a value that contains " #" itself is not cut short. A hit
    // that is no valid tail moves the search further left, down to the start of the value at most.
    for (std::size_t hash = t.rfind(" #"); hash != std::string::npos && hash >= valueStart;
         hash = hash == 0 ? std::string::npos : t.rfind(" #", hash - 1)) {
        std::string length;
        if (readTail(t, hash + 1, length)) {
            // dcmdump indents by two blanks per level, so four blanks mean depth 2.
            l.depth = static_cast<int>(i / 2);
            l.group = static_cast<std::uint16_t>(std::stoul(t.substr(i + 1, 4), nullptr, 16));
            l.element = static_cast<std::uint16_t>(std::stoul(t.substr(i + 6, 4), nullptr, 16));
            l.vr = t.substr(i + 12, 2);
            l.value = t.substr(valueStart, hash - valueStart);
            l.length = length;
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<Line> parse(const std::string& output) {
    std::vector<Line> lines;
    std::istringstream in(output);
    std::string text;
    // With a data set heading in the output, everything before it, such as the meta header, is
    // skipped. Output without the heading is read from its first line.
    bool inDataSet = output.find("# Dicom-Data-Set") == std::string::npos;
    while (std::getline(in, text)) {
        if (text.rfind("# Dicom-Data-Set", 0) == 0) {
            inDataSet = true;
            continue;
        }
        Line l;
        if (!inDataSet || !parseLine(text, l)) {
            continue;
        }
        if (l.group == 0xFFFE && l.element != 0xE000) {
            continue; // delimitation items: we keep lengths instead
        }
        // These blanks are dcmdump's column padding before the "#". Blanks that belong to a text
        // value are inside its square brackets and stay.
        while (!l.value.empty() && l.value.back() == ' ') {
            l.value.pop_back();
        }
        lines.push_back(l);
    }
    return lines;
}

std::string run(const std::string& path, const std::vector<std::string>& args) {
    // +L prints long values in full; shortened ones could not be compared byte by byte.
    std::vector<std::string> argv = {"dcmdump", "+L", "-Un", "-dc"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    kytest::RunResult r = kytest::run(argv);
    // A failed run gives an empty string, from which parse() makes an empty list.
    return r.exitCode == 0 ? r.out : std::string();
}

namespace {

/// One element or item of our set, flattened in the order dcmdump prints.
struct Entry {
    int depth;
    std::uint16_t group;
    std::uint16_t element;
    std::string vr; // "na" for items, "pi" for pixel items
    std::vector<std::uint8_t> bytes;
    // Set for an entry whose content follows as entries of its own. compare() then checks only its
    // tag, depth and VR, not length or value.
    bool sequence = false;
};

// Joins the fragments of bulk data into one run of bytes; other elements give their value as
// stored. A missing value or fragment adds nothing.
std::vector<std::uint8_t> bytesOf(const SFElementBase& e) {
    std::vector<std::uint8_t> out;
    if (auto* bulk = dynamic_cast<const SFElementOBOW*>(&e)) {
        for (std::size_t i = 0; i < bulk->getFragmentCount(); ++i) {
            const auto* f = bulk->getFragment(i);
            if (f->bytes) {
                out.insert(out.end(), f->bytes.get(), f->bytes.get() + f->length);
            }
        }
        return out;
    }
    const std::uint8_t* p = e.getValue(0);
    if (p) {
        out.assign(p, p + e.getLength(0));
    }
    return out;
}

// Declared ahead because flatten and flattenItems call each other for nested sequences.
void flatten(const SFElementSet& set, int depth, bool encapsulated, std::vector<Entry>& out);

void flattenItems(const SFElementSQ& sq, int depth, bool encapsulated, std::vector<Entry>& out) {
    for (int i = 0; i < sq.getItemCount(); ++i) {
        // Items and their content each go one level deeper, as in the dump: a sequence at depth 0
        // has its items at 1 and their elements at 2.
        out.push_back({depth, 0xFFFE, 0xE000, "na", {}, false});
        flatten(*sq.getItemAt(i), depth + 1, encapsulated, out);
    }
}

void flatten(const SFElementSet& set, int depth, bool encapsulated, std::vector<Entry>& out) {
    for (std::size_t g = 0; g < set.getGroupCount(); ++g) {
        const SFElementGroup& group = *set.getGroupAt(g);
        for (std::size_t i = 0; i < group.getElementCount(); ++i) {
            const SFElementBase& e = *group.getElementAt(i);
            const auto* un = dynamic_cast<const SFElementUN*>(&e);
            const SFElementSQ* sq = dynamic_cast<const SFElementSQ*>(&e);
            // A UN element that holds a parsed sequence is walked like one, but keeps its own VR
            // in the entry.
            if (un && un->getSequence()) {
                sq = un->getSequence();
            }
            if (sq) {
                out.push_back({depth, e.group(), e.element(), vr::toText(e.vr()), {}, true});
                flattenItems(*sq, depth + 1, encapsulated, out);
                continue;
            }
            const auto* bulk = dynamic_cast<const SFElementOBOW*>(&e);
            // Encapsulated pixel data is printed as a sequence of pixel items, so each fragment
            // gets its own entry. Otherwise the element falls through and its fragments are
            // compared as one value.
            if (bulk && encapsulated && e.group() == 0x7FE0 && e.element() == 0x0010) {
                out.push_back({depth, e.group(), e.element(), vr::toText(e.vr()), {}, true});
                for (std::size_t f = 0; f < bulk->getFragmentCount(); ++f) {
                    const auto* frag = bulk->getFragment(f);
                    std::vector<std::uint8_t> b;
                    if (frag->bytes) {
                        b.assign(frag->bytes.get(), frag->bytes.get() + frag->length);
                    }
                    out.push_back({depth + 1, 0xFFFE, 0xE000, "pi", b, false});
                }
                continue;
            }
            out.push_back({depth, e.group(), e.element(), vr::toText(e.vr()), bytesOf(e), false});
        }
    }
}

// Splits at the backslash that separates DICOM values: 1\2 gives two parts. Empty text gives one
// empty part, not none.
std::vector<std::string> values(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == '\\') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

// The index counts values of T, not bytes, and is not checked, so callers have to stay within b.
// memcpy is used because the byte buffer need not be aligned for T.
template <typename T> T at(const std::vector<std::uint8_t>& b, std::size_t i) {
    T v;
    std::memcpy(&v, b.data() + i * sizeof(T), sizeof(T));
    return v;
}

bool isTextVR(const std::string& v) {
    static const char* kText[] = {"AE", "AS", "CS", "DA", "DS", "DT", "IS", "LO", "LT",
                                  "PN", "SH", "ST", "TM", "UI", "UC", "UR", "UT"};
    for (const char* t : kText) {
        if (v == t) {
            return true;
        }
    }
    return false;
}

std::string hex(std::uint64_t v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llx", width, static_cast<unsigned long long>(v));
    return buf;
}

template <typename T>
bool sameNumbers(const std::vector<std::string>& printed, const std::vector<std::uint8_t>& b,
                 double tolerance) {
    // A different number of values fails at once, which also keeps at() inside the buffer.
    if (printed.size() != b.size() / sizeof(T)) {
        return false;
    }
    for (std::size_t i = 0; i < printed.size(); ++i) {
        T ours = at<T>(b, i);
        if constexpr (std::is_floating_point_v<T>) {
            double theirs = std::stod(printed[i]);
            // The printed decimals are rounded. The tolerance is relative above 1 and absolute
            // below: with 1e-6, a value of 2000 may differ by 0.002 and one of 0.5 by 0.000001.
            if (std::fabs(theirs - ours) > tolerance * std::max(1.0, std::fabs(theirs))) {
                return false;
            }
        } else if constexpr (std::is_signed_v<T>) {
            if (std::stoll(printed[i]) != ours) {
                return false;
            }
        } else if (std::stoull(printed[i]) != ours) {
            return false;
        }
    }
    return true;
}

template <typename T>
bool sameHex(const std::vector<std::string>& printed, const std::vector<std::uint8_t>& b) {
    if (printed.size() != b.size() / sizeof(T)) {
        return false;
    }
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // Two digits per byte, so 16-bit words are compared as four digits with leading zeros,
        // such as 00ff.
        if (printed[i] != hex(at<T>(b, i), 2 * sizeof(T))) {
            return false;
        }
    }
    return true;
}

/// Compares a printed value with our bytes, read as DCMTK's VR says.
bool sameValue(const Line& l, const std::vector<std::uint8_t>& b) {
    if (l.value == "(no value available)") {
        return b.empty();
    }
    // Square brackets mark text even when the VR is not in the list. Our bytes are compared with
    // their padding, so a missing pad byte counts as a difference.
    if (isTextVR(l.vr) || (l.value.size() >= 2 && l.value.front() == '[')) {
        // dcmdump prints text values with their padding (a NUL as it is).
        std::string ours(b.begin(), b.end());
        std::string theirs = l.value;
        return theirs == "[" + ours + "]";
    }
    auto printed = values(l.value);
    const std::string& v = l.vr;
    if (v == "US")
        return sameNumbers<std::uint16_t>(printed, b, 0);
    if (v == "SS")
        return sameNumbers<std::int16_t>(printed, b, 0);
    if (v == "UL" || v == "OL")
        return sameNumbers<std::uint32_t>(printed, b, 0);
    if (v == "SL")
        return sameNumbers<std::int32_t>(printed, b, 0);
    if (v == "SV")
        return sameNumbers<std::int64_t>(printed, b, 0);
    if (v == "UV" || v == "OV")
        return sameNumbers<std::uint64_t>(printed, b, 0);
    if (v == "FL" || v == "OF")
        return sameNumbers<float>(printed, b, 1e-6);
    if (v == "FD" || v == "OD")
        return sameNumbers<double>(printed, b, 1e-12);
    if (v == "OW")
        return sameHex<std::uint16_t>(printed, b);
    if (v == "OB" || v == "UN" || v == "pi" || v == "??")
        return sameHex<std::uint8_t>(printed, b);
    if (v == "AT") {
        std::string ours;
        // Rebuilds the printed form, such as (0028,0009)\(0028,0010). i steps in bytes while at()
        // counts 16-bit words, so the second tag, at i = 4, is read from words 2 and 3.
        for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
            ours += (ours.empty() ? "(" : "\\(") + hex(at<std::uint16_t>(b, i / 2), 4) + "," +
                    hex(at<std::uint16_t>(b, i / 2 + 1), 4) + ")";
        }
        return ours == l.value;
    }
    // A VR without a rule counts as different, so that a new one shows up instead of passing
    // unnoticed.
    return false;
}

// Private creators sit in odd groups above 0007 at elements 0010 to 00FF: (0009,0010) is one,
// (0009,1001) is not.
bool isPrivateCreator(std::uint16_t group, std::uint16_t element) {
    return (group & 1) && group > 0x0007 && element >= 0x0010 && element <= 0x00FF;
}

bool vrCompatible(const Line& theirs, const std::string& ours, bool implicitVR) {
    if (ours == theirs.vr) {
        return true;
    }
    // With explicit VR the file itself states the VR, so nothing but equality will do.
    if (!implicitVR) {
        return false;
    }
    // The two dictionaries resolve "US or SS" and "OB or OW" each their own way, and private
    // tags are unknown to ours, except private creators, whose VR is fixed.
    return (ours == "US" && theirs.vr == "SS") || (ours == "OW" && theirs.vr == "OB") ||
           (ours == "UN" && !isPrivateCreator(theirs.group, theirs.element));
}

} // namespace

std::string compare(const SFElementSet& set, const std::vector<Line>& dump, bool implicitVR) {
    std::vector<Entry> ours;
    bool encapsulated = false;
    // Only the dump tells whether the pixel data is encapsulated, and flatten() needs to know
    // before it starts.
    for (const auto& l : dump) {
        encapsulated = encapsulated || l.value.rfind("(PixelSequence", 0) == 0;
    }
    flatten(set, 0, encapsulated, ours);
    std::vector<Line> theirs;
    for (std::size_t i = 0; i < dump.size(); ++i) {
        // Group 0002 and other groups below 0008 keep their length element in the comparison.
        if (dump[i].element == 0 && dump[i].group >= 0x0008 && dump[i].group != 0xFFFE) {
            continue; // group lengths of the data set are dropped by design
        }
        theirs.push_back(dump[i]);
        if (dump[i].value.rfind("(PixelSequence", 0) == 0 && i + 1 < dump.size()) {
            ++i; // the basic offset table item: rebuilt on writing, not kept
        }
    }
    // Going up to the longer list makes a surplus or missing entry at the end a difference too.
    std::size_t n = std::max(ours.size(), theirs.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i >= ours.size() || i >= theirs.size()) {
            return "entry " + std::to_string(i) + ": " +
                   (i >= ours.size() ? "missing in ours" : "extra in ours");
        }
        const Entry& o = ours[i];
        const Line& t = theirs[i];
        std::string where =
            "entry " + std::to_string(i) + " (" + hex(t.group, 4) + "," + hex(t.element, 4) + ")";
        // Tag and depth come first: once the lists are out of step, comparing VR or value would
        // only mislead.
        if (o.group != t.group || o.element != t.element || o.depth != t.depth) {
            return where + ": ours is (" + hex(o.group, 4) + "," + hex(o.element, 4) + ") at depth " +
                   std::to_string(o.depth) + ", theirs at depth " + std::to_string(t.depth);
        }
        if (o.group == 0xFFFE) {
            // Only pixel fragments have bytes to compare. For items of a sequence, matching tag
            // and depth is enough, and their printed length is ignored.
            if (o.vr == "pi" && (!sameValue(t, o.bytes) || t.length != std::to_string(o.bytes.size()))) {
                return where + ": fragment differs";
            }
            continue;
        }
        if (!vrCompatible(t, o.vr, implicitVR)) {
            return where + ": VR " + o.vr + " vs " + t.vr;
        }
        if (o.sequence) {
            continue;
        }
        // The length is checked before the value because the number of values is found by whole
        // division, which would not notice odd bytes at the end.
        if (t.length != std::to_string(o.bytes.size())) {
            return where + ": length " + std::to_string(o.bytes.size()) + " vs " + t.length;
        }
        if (!sameValue(t, o.bytes)) {
            std::string mine;
            for (auto c : o.bytes) {
                mine += hex(c, 2) + " ";
            }
            return where + ": value " + mine + "(" + o.vr + ") differs from " + t.value;
        }
    }
    return {};
}

} // namespace dcmdump
