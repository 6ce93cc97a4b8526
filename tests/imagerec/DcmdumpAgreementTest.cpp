// Every value the image records take from a file agrees with what DCMTK's dcmdump prints for the
// same element: the attributes of the converters and of the header reader, and the file header's
// windows, rescale, spacings, position (with the multi-frame offset), orientation, direction
// codes and frame times.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ImageRecFixtures.h"
#include "core/i18n/CharsetSetup.h"
#include "core/text/TextUtil.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageInfo.h"
#include "support/DcmDump.h"

namespace {

// One level of a route into a data set. The last step names the element whose value is wanted.
// Each step before it names a sequence, with item counting that sequence's items from 0. On the
// last step item is ignored.
struct Step {
    std::uint16_t group;
    std::uint16_t element;
    int item = 0; ///< the item entered when a further step follows
};
using Path = std::vector<Step>;

/// The value dcmdump printed at a path of sequences and items; nullopt when it is absent.
std::optional<std::string> dumpValue(const std::vector<dcmdump::Line>& lines, const Path& path) {
    // pos is where the search for the current step starts, and depth is the nesting level its
    // element must have. Both move inward together each time an item is entered.
    std::size_t pos = 0;
    int depth = 0;
    for (std::size_t s = 0; s < path.size(); ++s) {
        const Step& step = path[s];
        // lines.size() stands for "not found".
        std::size_t found = lines.size();
        // The scan ends at the first line shallower than depth, which is where the entered item
        // closes, so a match in a later item is not picked up. Requiring equal depth also skips
        // the same tag nested in a deeper sequence.
        for (std::size_t i = pos; i < lines.size() && lines[i].depth >= depth; ++i)
            if (lines[i].depth == depth && lines[i].group == step.group && lines[i].element == step.element) {
                found = i;
                break;
            }
        if (found == lines.size())
            return std::nullopt;
        if (s + 1 == path.size()) {
            // Brackets are removed first, because NUL padding may sit just inside the closing one
            // and would otherwise not be at the end of the string.
            std::string value = lines[found].value;
            if (value.size() >= 2 && value.front() == '[' && value.back() == ']')
                value = value.substr(1, value.size() - 2);
            while (!value.empty() && value.back() == '\0')
                value.pop_back();
            // Bracketed text returns before the check for the no-value marker, so a real string
            // that happens to begin with "(no value" is kept as it is.
            if (lines[found].value.front() == '[')
                return value;
            // An element that is present but empty gives an empty string, whereas an absent one
            // gives nullopt.
            if (value.rfind("(no value", 0) == 0)
                return std::string();
            return value;
        }
        // Starts at -1 so that the first item tag brings it to 0. The increment stands last in the
        // condition and is reached for item tags directly under this sequence alone, so items of
        // nested sequences do not count. For item 2 the loop stops at the third such tag.
        int items = -1;
        std::size_t i = found + 1;
        for (; i < lines.size() && lines[i].depth > depth; ++i)
            if (lines[i].depth == depth + 1 && lines[i].group == 0xFFFE && lines[i].element == 0xE000 &&
                ++items == step.item)
                break;
        // The sequence ended, or the dump did, before the wanted item was reached.
        if (i >= lines.size() || lines[i].depth <= depth)
            return std::nullopt;
        // Item tags lie one level below their sequence and the elements of an item one level below
        // that, hence the step of two: a sequence at depth 0 has its items at 1 and their elements
        // at 2.
        pos = i + 1;
        depth += 2;
    }
    // Reached for an empty path alone, as the last step returns from inside the loop.
    return std::nullopt;
}

// Picks one component of a backslash-separated value: "0.5\0.6" with index 1 gives 0.6. An index
// past the end gives NaN, which marks a missing value for the header test. A component that does
// not start with a number makes std::stod throw.
double number(const std::string& text, std::size_t index) {
    const std::vector<std::string> parts = util::tokenize(text, "\\");
    return index < parts.size() ? std::stod(parts[index]) : double(NAN);
}

/// One record per fixture and frame, as the converters and setDicom make it.
struct Made {
    std::vector<dcmdump::Line> dump;
    std::unique_ptr<ImageInfo> image;
};

// Dumps the fixture and builds its record for one frame, counted from 0. If the file does not
// open, image stays null while dump is still filled, so callers check image before using it.
Made make(const std::string& name, int frame) {
    const auto& corpus = imagerecfix::corpus();
    Made made;
    // +U8 makes dcmdump convert text to UTF-8, so the dump has one encoding whatever character set
    // the fixture declares.
    made.dump = dcmdump::parse(dcmdump::run(corpus.path(name), {"+U8"}));
    const DicomFileRef file = imagerecfix::open(corpus.path(name));
    if (!file)
        return made;
    made.image = std::make_unique<ImageInfo>(nullptr, false, 0);
    ImageDicomConvUtil::toImageInfo(*file, nullptr, *made.image, true);
    // Has to come before setDicom, which receives just the record and the file and so can learn
    // the wanted frame from the record alone.
    made.image->setAttribute(ImageAttribute::FrameNumber, std::to_string(frame));
    imagerec::setDicom(*made.image, file.get());
    return made;
}

// Pairs an attribute number, as getAttribute takes it, with the place of the same value in the
// dump.
struct AttributeCase {
    int attribute;
    Path path;
    // Set where the record holds a four-digit time with "00" appended for the seconds.
    bool paddedTime = false;
};

// Ids 16 and 52 both read (0008,0033), so the record must give the same text under either. Ids 55
// and 56 go through the first item of (0040,A043).
const AttributeCase kAttributes[] = {
    {0, {{0x0008, 0x0018}}},
    {1, {{0x0008, 0x0016}}},
    {3, {{0x0020, 0x0013}}},
    {57, {{0x0020, 0x0012}}},
    {23, {{0x0018, 0x0022}}},
    {18, {{0x0018, 0x0050}}},
    {19, {{0x0020, 0x0020}}},
    {21, {{0x0020, 0x0032}}},
    {20, {{0x0020, 0x0037}}},
    {25, {{0x0018, 0x0080}}},
    {26, {{0x0018, 0x0081}}},
    {24, {{0x0018, 0x0020}}},
    {27, {{0x0018, 0x1314}}},
    {17, {{0x0020, 0x1041}}},
    {58, {{0x0008, 0x0032}}},
    {16, {{0x0008, 0x0033}}},
    {22, {{0x0020, 0x4000}}},
    {40, {{0x0008, 0x1030}}},
    {51, {{0x0008, 0x0023}}},
    {52, {{0x0008, 0x0033}}},
    {53, {{0x0040, 0xA491}}},
    {54, {{0x0040, 0xA492}}},
    {55, {{0x0040, 0xA043, 0}, {0x0008, 0x0100}}},
    {56, {{0x0040, 0xA043, 0}, {0x0008, 0x0104}}},
    {43, {{0x0020, 0x0011}}},
    {42, {{0x0020, 0x000E}}},
    {44, {{0x0018, 0x0015}}},
    {45, {{0x0008, 0x0060}}},
    {46, {{0x0018, 0x1030}}},
    {47, {{0x0008, 0x103E}}},
    {48, {{0x0008, 0x0021}}},
    {49, {{0x0008, 0x0031}}, true},
};

/// The regime of an interface other than Japanese, where a Latin-1 data set is read as such.
struct Overseas {
    // The flag is global, so it is put back by the destructor, which also runs when a failed
    // ASSERT returns early from the test. It ends up false whatever it was before.
    Overseas() { i18n::overseas = true; }
    ~Overseas() { i18n::overseas = false; }
};

TEST(DcmdumpAgreementTest, AttributesOfEveryFixtureMatchDcmdump) {
    // Must exist before make reads any fixture, since the flag governs how the text is read.
    const Overseas overseas;
    const auto& corpus = imagerecfix::corpus();
    ASSERT_TRUE(corpus.made);
    for (const std::string& name : corpus.names) {
        Made made = make(name, 0);
        ASSERT_TRUE(made.image) << name;
        // With an empty dump every expected value would be an empty string, and the comparisons
        // below would say nothing about the file.
        ASSERT_FALSE(made.dump.empty()) << name;
        for (const AttributeCase& c : kAttributes) {
            // An absent element counts as empty, so the record must return an empty string for it
            // too. Only dcmdump's side is trimmed, so a record value that keeps its trailing
            // padding fails.
            std::string expected = util::trimRight(dumpValue(made.dump, c.path).value_or(""));
            // "1030" is expected as "103000", while a time already written with seconds is left
            // alone.
            if (c.paddedTime && expected.size() == 4)
                expected += "00";
            EXPECT_EQ(made.image->getAttribute(c.attribute), expected)
                << name << " attribute " << c.attribute;
        }
    }
}

/// A header member checked against a value dcmdump printed; expected is worked out from the
/// dump's values.
struct HeaderCase {
    const char* fixture;
    int frame;
    const char* what;
    std::function<double(const ImageHeader&)> ours;
    std::function<double(const std::vector<dcmdump::Line>&, int frame)> theirs;
};

// Expects one component of a fixed element, whatever the frame, and NaN if it is absent. A scale
// of -1 serves the rescale offset, which the header holds with the opposite sign to the file's
// intercept: -1024 in the dump is expected as 1024.
std::function<double(const std::vector<dcmdump::Line>&, int)> at(Path path, std::size_t index,
                                                                 double scale = 1) {
    // Captured by copy, because the returned function is called long after the arguments are gone.
    return [path, index, scale](const std::vector<dcmdump::Line>& dump, int) {
        const auto value = dumpValue(dump, path);
        return value ? scale * number(*value, index) : double(NAN);
    };
}

// Expects a value from the frame's own item of (5200,9230), then from the first item of the macro
// sequence inside it. Frame 2 reads the third item.
std::function<double(const std::vector<dcmdump::Line>&, int)>
perFrame(std::uint16_t macroGroup, std::uint16_t macroElement, std::uint16_t group, std::uint16_t element,
         std::size_t index) {
    return [=](const std::vector<dcmdump::Line>& dump, int frame) {
        const auto value =
            dumpValue(dump, {{0x5200, 0x9230, frame}, {macroGroup, macroElement, 0}, {group, element}});
        return value ? number(*value, index) : double(NAN);
    };
}

// Path to a value held once for all frames, in the single item used of (5200,9229). It is meant
// for at, as the frame plays no part.
Path shared(std::uint16_t macroGroup, std::uint16_t macroElement, std::uint16_t group,
            std::uint16_t element) {
    return {{0x5200, 0x9229, 0}, {macroGroup, macroElement, 0}, {group, element}};
}

/// Position of a frame stacked from the first: the first frame's position moved by frame x
/// spacing along the slice normal, row x column.
std::function<double(const std::vector<dcmdump::Line>&, int)> stacked(Path position, Path orientation,
                                                                      double spacing, int axis) {
    return [=](const std::vector<dcmdump::Line>& dump, int frame) {
        const auto p = dumpValue(dump, position);
        const auto o = dumpValue(dump, orientation);
        if (!p || !o)
            return double(NAN);
        double r[3], c[3];
        for (std::size_t i = 0; i < 3; ++i) {
            // The orientation holds six numbers, the row direction first and the column direction
            // after it.
            r[i] = number(*o, i);
            c[i] = number(*o, i + 3);
        }
        // Not normalised, so the spacing holds true for perpendicular unit directions. Row (1,0,0)
        // and column (0,1,0) give (0,0,1): with spacing 3, frame 2 moves by 6 in z and not at all
        // in x or y.
        const double d[3] = {r[1] * c[2] - r[2] * c[1], r[2] * c[0] - r[0] * c[2], r[0] * c[1] - r[1] * c[0]};
        return number(*p, static_cast<std::size_t>(axis)) + frame * spacing * d[axis];
    };
}

// With increments 0, 30 and 40, frame 2 is expected at time 70, or to last 40 when increment is
// true. The frame's own increment is part of the sum. A frame beyond the last value gives NaN.
std::function<double(const std::vector<dcmdump::Line>&, int)> cumulativeTime(bool increment) {
    return [increment](const std::vector<dcmdump::Line>& dump, int frame) {
        const auto v = dumpValue(dump, {{0x0018, 0x1065}});
        if (!v)
            return double(NAN);
        double sum = 0;
        for (int i = 0; i <= frame; ++i)
            sum += number(*v, static_cast<std::size_t>(i));
        return increment ? number(*v, static_cast<std::size_t>(frame)) : sum;
    };
}

std::vector<HeaderCase> headerCases() {
    using H = const ImageHeader&;
    std::vector<HeaderCase> cases = {
        {"ct", 0, "window width", [](H h) { return h.windowWidth; }, at({{0x0028, 0x1051}}, 0)},
        {"ct", 0, "window centre", [](H h) { return h.windowCenter; }, at({{0x0028, 0x1050}}, 0)},
        {"ct", 0, "slope", [](H h) { return h.rescaleSlope; }, at({{0x0028, 0x1053}}, 0)},
        {"ct", 0, "offset", [](H h) { return h.rescaleOffset; }, at({{0x0028, 0x1052}}, 0, -1)},
        {"ct", 0, "vertical spacing", [](H h) { return h.pixelSpacingY; }, at({{0x0028, 0x0030}}, 0)},
        {"ct", 0, "horizontal spacing", [](H h) { return h.pixelSpacingX; }, at({{0x0028, 0x0030}}, 1)},
        {"ct", 0, "aspect y", [](H h) { return h.aspectY; },
         [](const std::vector<dcmdump::Line>& d, int) {
             // Vertical spacing comes first in the element, so "0.6\0.5" gives an aspect of 1.2.
             const auto v = dumpValue(d, {{0x0028, 0x0030}});
             return number(*v, 0) / number(*v, 1);
         }},
        {"ct", 0, "slice location", [](H h) { return h.sliceLocation; }, at({{0x0020, 0x1041}}, 0)},
        {"ct", 0, "slice thickness", [](H h) { return std::stod(h.sliceThickness); },
         at({{0x0018, 0x0050}}, 0)},
        {"ct", 0, "row code", [](H h) { return double(h.rowCode); },
         [](const std::vector<dcmdump::Line>& d, int) {
             // The dump supplies only the text of the code. Its number comes from the header
             // class's own codeFromText, and is turned into a double to fit the common comparison.
             return double(
                 ImageHeader::codeFromText(util::tokenize(*dumpValue(d, {{0x0020, 0x0020}}), "\\")[0]));
         }},
        {"ct", 0, "column code", [](H h) { return double(h.columnCode); },
         [](const std::vector<dcmdump::Line>& d, int) {
             return double(
                 ImageHeader::codeFromText(util::tokenize(*dumpValue(d, {{0x0020, 0x0020}}), "\\")[1]));
         }},
        {"enhanced", 0, "slope", [](H h) { return h.rescaleSlope; },
         at(shared(0x0028, 0x9145, 0x0028, 0x1053), 0)},
        {"enhanced", 0, "offset", [](H h) { return h.rescaleOffset; },
         at(shared(0x0028, 0x9145, 0x0028, 0x1052), 0, -1)},
        {"enhanced", 0, "vertical spacing", [](H h) { return h.pixelSpacingY; },
         at(shared(0x0028, 0x9110, 0x0028, 0x0030), 0)},
        {"enhanced", 0, "slice thickness", [](H h) { return std::stod(h.sliceThickness); },
         at(shared(0x0028, 0x9110, 0x0018, 0x0050), 0)},
    };
    // The lambdas copy axis, as they run after these loops have ended.
    for (int axis = 0; axis < 3; ++axis) {
        for (int f = 0; f < 3; ++f) {
            cases.push_back({"ct", 0, "position", [axis](H h) { return h.position[axis]; },
                             at({{0x0020, 0x0032}}, static_cast<std::size_t>(axis))});
            cases.push_back({"enhanced", f, "per-frame position, no offset",
                             [axis](H h) { return h.position[axis]; },
                             perFrame(0x0020, 0x9113, 0x0020, 0x0032, static_cast<std::size_t>(axis))});
            // The first frame's position is the one in the file, and each later frame lies 3
            // further along the slice normal.
            cases.push_back({"mf_offset", f, "stacked position", [axis](H h) { return h.position[axis]; },
                             stacked({{0x0020, 0x0032}}, {{0x0020, 0x0037}}, 3, axis)});
            // All three frames are compared with the same shared item, so each record must carry
            // the same orientation.
            cases.push_back({"enhanced", f, "shared orientation row",
                             [axis](H h) { return h.rowDirection[axis]; },
                             at(shared(0x0020, 0x9116, 0x0020, 0x0037), static_cast<std::size_t>(axis))});
            cases.push_back({"enhanced", f, "shared orientation column",
                             [axis](H h) { return h.columnDirection[axis]; },
                             at(shared(0x0020, 0x9116, 0x0020, 0x0037), static_cast<std::size_t>(axis + 3))});
        }
        for (int f = 0; f < 2; ++f) {
            cases.push_back({"nm", f, "detector orientation", [axis](H h) { return h.rowDirection[axis]; },
                             at({{0x0054, 0x0022, f}, {0x0020, 0x0037}}, static_cast<std::size_t>(axis))});
            // Frame f starts from the position in item f of (0054,0022) and is then moved f x 1
            // along that item's own normal. The paths depend on the frame, so stacked is built
            // inside the lambda and called at once.
            cases.push_back({"nm", f, "detector position stacked", [axis](H h) { return h.position[axis]; },
                             [axis](const std::vector<dcmdump::Line>& d, int frame) {
                                 return stacked({{0x0054, 0x0022, frame}, {0x0020, 0x0032}},
                                                {{0x0054, 0x0022, frame}, {0x0020, 0x0037}}, 1,
                                                axis)(d, frame);
                             }});
        }
        cases.push_back({"ct", 0, "orientation row", [axis](H h) { return h.rowDirection[axis]; },
                         at({{0x0020, 0x0037}}, static_cast<std::size_t>(axis))});
        cases.push_back({"ct", 0, "orientation column", [axis](H h) { return h.columnDirection[axis]; },
                         at({{0x0020, 0x0037}}, static_cast<std::size_t>(axis + 3))});
    }
    for (int f = 0; f < 3; ++f) {
        cases.push_back({"enhanced", f, "frame window centre", [](H h) { return h.windowCenter; },
                         perFrame(0x0028, 0x9132, 0x0028, 0x1050, 0)});
        cases.push_back({"enhanced", f, "frame window width", [](H h) { return h.windowWidth; },
                         perFrame(0x0028, 0x9132, 0x0028, 0x1051, 0)});
        // Unlike the constant frame time below, the first frame here already starts at the first
        // increment rather than at 0.
        cases.push_back({"ftv", f, "frame time", [](H h) { return h.frameTime; }, cumulativeTime(false)});
        cases.push_back(
            {"ftv", f, "frame duration", [](H h) { return h.frameDuration; }, cumulativeTime(true)});
    }
    for (int f = 0; f < 4; ++f) {
        // With one constant interval of 40, frame 3 is expected at 120, and every frame lasts 40.
        cases.push_back({"ft", f, "frame time", [](H h) { return h.frameTime; },
                         [](const std::vector<dcmdump::Line>& d, int frame) {
                             return frame * number(*dumpValue(d, {{0x0018, 0x1063}}), 0);
                         }});
        cases.push_back(
            {"ft", f, "frame duration", [](H h) { return h.frameDuration; }, at({{0x0018, 0x1063}}, 0)});
    }
    return cases;
}

TEST(DcmdumpAgreementTest, FileHeaderMatchesDcmdump) {
    ASSERT_TRUE(imagerecfix::corpus().made);
    // Many cases share a fixture and frame, so each pair is dumped and read just once.
    std::map<std::pair<std::string, int>, Made> records;
    for (const HeaderCase& c : headerCases()) {
        auto key = std::make_pair(std::string(c.fixture), c.frame);
        if (!records.count(key))
            records[key] = make(c.fixture, c.frame);
        const Made& made = records[key];
        ASSERT_TRUE(made.image && made.image->getFileHeader()) << c.fixture;
        const double expected = c.theirs(made.dump, c.frame);
        // NaN means the dump lacks the value. Stopping here reports that as such, rather than as a
        // wrong header member.
        ASSERT_FALSE(std::isnan(expected)) << c.fixture << " " << c.what << ": not in the dump";
        const double ours = c.ours(*made.image->getFileHeader());
        // The tolerance is absolute and the same for every quantity, be it a spacing, a direction,
        // a time or a code.
        EXPECT_NEAR(ours, expected, 1e-6) << c.fixture << " frame " << c.frame << ": " << c.what << ": ours "
                                          << ours << ", dcmdump's " << expected;
    }
}

} // namespace
