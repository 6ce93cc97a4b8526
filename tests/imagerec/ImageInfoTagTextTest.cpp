// Display texts of elements of an image's file: tags and tag paths, the dictionary's VR, format
// item and scale, dates and times, checked on files made by DCMTK's xml2dcm and dcmodify and
// against what dcmdump prints for the same elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ImageRecFixtures.h"
#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/TagValueFormat.h"
#include "records/study/ImageInfo.h"
#include "support/DcmDump.h"
#include "support/TestSupport.h"

namespace {

constexpr char kXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<file-format>
<meta-header xfer="1.2.840.10008.1.2.1" name="Little Endian Explicit"></meta-header>
<data-set xfer="1.2.840.10008.1.2.1">
<element tag="0008,0016" vr="UI">1.2.840.10008.5.1.4.1.1.7</element>
<element tag="0008,0018" vr="UI">1.2.392.200036.9999.1</element>
<element tag="0009,0010" vr="LO">KYTEST</element>
<element tag="0009,1001" vr="UN" binary="base64">MjAyNDAxMDI=</element>
<sequence tag="0054,0220" vr="SQ">
<item><element tag="0008,0100" vr="SH">R-10226</element></item>
<item><element tag="0008,0100" vr="SH">G-A186</element></item>
</sequence>
</data-set>
</file-format>
)";

/// The file: xml2dcm writes the sequences and the private UN element, dcmodify adds the plain
/// values the format items work on.
struct TagFile {
    kytest::TempDir dir;
    std::string path = dir.file("tags.dcm");
    bool made = false;
    TagFile() {
        kytest::writeFile(dir.file("tags.xml"), kXml);
        made = kytest::run({"xml2dcm", "+Fu", dir.file("tags.xml"), path}).exitCode == 0 &&
               kytest::run({"dcmodify", "-nb", "-i", "(0008,0020)=20240102", "-i", "(0008,0030)=093005.25",
                            "-i", "(0018,0060)=1500", "-i", "(0018,0050)=3", "-i", "(0018,1060)=59.9", "-i",
                            "(0018,1063)=125", "-i", "(0008,0070)=ACME  ", path})
                       .exitCode == 0;
    }
};

const TagFile& tagFile() {
    static const TagFile file;
    return file;
}

/// A record with the file attached.
std::unique_ptr<ImageInfo> record() {
    const DicomFileRef file = imagerecfix::open(tagFile().path);
    if (!file)
        return nullptr;
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    imagerec::setDicom(*image, file.get());
    return image;
}

/// A dictionary file as sites write it: a 16-character head, the name, then tab-separated format
/// item and scale, lines ended by CR LF; loaded the way start-up loads it.
std::unique_ptr<CTagDic> dictionary(const kytest::TempDir& dir, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    kytest::writeFile(dir.file("TagDic.dic"), text);
    return loadTagDictionary(dir.path());
}

class ImageInfoTagTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tagFile().made);
        util::loadMessageTable("en");
        util::setDateFormat(0);
        util::setAmPm(false);
        image = record();
        ASSERT_TRUE(image);
        dic = dictionary(dir, {"0008 0020 DA 1  Study Date", "0008 0030 TM 1  Study Time",
                               "0009 1001 DA 1  Private Date"});
        ASSERT_TRUE(dic);
    }
    kytest::TempDir dir;
    std::unique_ptr<ImageInfo> image;
    std::unique_ptr<CTagDic> dic;
};

TEST_F(ImageInfoTagTextTest, TagsAndPathsAgreeWithDcmdump) {
    const auto dump = dcmdump::parse(dcmdump::run(tagFile().path, {}));
    ASSERT_FALSE(dump.empty());
    // The value dcmdump printed for the n-th occurrence of a tag, nested (inside items) or not.
    auto dumped = [&](std::uint16_t group, std::uint16_t element, bool nested, int occurrence) {
        for (const auto& line : dump)
            if (line.group == group && line.element == element && (line.depth > 0) == nested &&
                occurrence-- == 0)
                return util::trimRight(
                    line.value.substr(1, line.value.size() - 2)); // without brackets and padding
        return std::string("(absent)");
    };
    struct Case {
        std::uint16_t group, element;
        const char* path;
        std::string expected;
    } cases[] = {
        {0x0008, 0x0100, "00540220>00080100", dumped(0x0008, 0x0100, true, 0)},
        {0x0008, 0x0100, "00540220:1>00080100", dumped(0x0008, 0x0100, true, 1)},
        {0x0008, 0x0100, "00540220:0>>00080100", dumped(0x0008, 0x0100, true, 0)}, // empty step skipped
        {0x0008, 0x0070, "", "ACME"},                                              // trailing blanks removed
        {0x0018, 0x0060, "", dumped(0x0018, 0x0060, false, 0)},
        {0x0054, 0x0220, "00540220", ""},             // a single step names nothing
        {0x0008, 0x0100, "00540220:2>00080100", ""},  // past the last item
        {0x0008, 0x0100, "00540220:-1>00080100", ""}, // before the first
        {0x0008, 0x0100, "00540220:99999999999>00080100", ""},
        {0x0008, 0x0104, "00540220>00080104", ""}, // missing element in the item
        {0x0008, 0x0100, "0054022>00080100", ""},  // a step shorter than a tag
        {0x0008, 0x0100, "0054022X>00080100", ""}, // not hexadecimal
        {0x0008, 0x0100, "00540220>0008010", ""},
        {0x0008, 0x0100, "00080020>00080100", ""}, // not a sequence
        {0x0010, 0x0010, "", ""},                  // absent top-level element
    };
    EXPECT_EQ(cases[0].expected, "R-10226");
    EXPECT_EQ(cases[1].expected, "G-A186");
    for (const auto& c : cases)
        EXPECT_EQ(imagerec::getTagText(*image, c.group, c.element, nullptr, false, false, c.path), c.expected)
            << c.path;
}

TEST_F(ImageInfoTagTextTest, DatesAndTimesBothWays) {
    const struct {
        std::uint16_t group, element;
        const CTagDic* dictionary;
        bool toDisplay;
        const char* expected;
    } cases[] = {
        {0x0008, 0x0020, nullptr, false, "20240102"},
        {0x0008, 0x0020, nullptr, true, "2024/01/02"},
        {0x0008, 0x0020, dic.get(), true, "2024/01/02"},
        {0x0008, 0x0030, nullptr, true, "09:30:05"},
        {0x0008, 0x0030, nullptr, false, "093005"},
        // A private UN element is read as the dictionary's DA and given back as stored.
        {0x0009, 0x1001, dic.get(), true, "20240102"},
        {0x0009, 0x1001, nullptr, true, "20240102"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imagerec::getTagText(*image, c.group, c.element, c.dictionary, c.toDisplay, false),
                  c.expected)
            << std::hex << c.group << "," << c.element << " " << c.toDisplay;
    // dcmdump prints the UN value as hexadecimal bytes: the same bytes as our text.
    const auto dump = dcmdump::parse(dcmdump::run(tagFile().path, {}));
    std::string bytes = "(absent)";
    for (const auto& line : dump)
        if (line.group == 0x0009 && line.element == 0x1001) {
            bytes = line.value;
            bytes.erase(std::remove(bytes.begin(), bytes.end(), '\\'), bytes.end());
            bytes = kytest::fromHex(bytes);
        }
    EXPECT_EQ(bytes, cases[6].expected);
}

TEST_F(ImageInfoTagTextTest, DictionaryFormatItems) {
    const std::string minutes = "2min. 5sec.";
    const struct {
        const char* line; ///< the dictionary line of the tag read
        std::uint16_t group, element;
        std::string expected;
    } cases[] = {
        {"0018 0060 DS 1  KVP\t%.1f\t0.001", 0x0018, 0x0060, "1.5"},
        {"0018 0060 DS 1  KVP\t%.1f\t0", 0x0018, 0x0060, "1500.0"},
        {"0018 0060 DS 1  KVP\t%.1f", 0x0018, 0x0060, "1500.0"},
        {"0018 0060 DS 1  KVP\t%g kVp", 0x0018, 0x0060, "1500 kVp"},
        {"0018 0060 DS 1  KVP\t%.1f%%\t0.001", 0x0018, 0x0060, "1.5%"},
        {"0018 0060 DS 1  KVP\t[%d]", 0x0018, 0x0060, "[1500]"},
        {"0018 0060 DS 1  KVP\t<%s>", 0x0018, 0x0060, "<1500>"},
        {"0018 0050 DS 1  Slice Thickness\tmm", 0x0018, 0x0050, "mm3"},
        {"0018 1060 DS 1  Trigger Time\tTimeSec", 0x0018, 0x1060, "59sec."},
        {"0018 1063 DS 1  Frame Time\tTimeSec", 0x0018, 0x1063, minutes},
        // Hostile items from an edited dictionary: the text stays as it was.
        {"0018 0060 DS 1  KVP\t%d%n", 0x0018, 0x0060, "1500"},
        {"0018 0060 DS 1  KVP\t%s%s", 0x0018, 0x0060, "1500"},
        {"0018 0060 DS 1  KVP\t%g%d", 0x0018, 0x0060, "1500"},
        {"0018 0060 DS 1  KVP\t%%d%99999f", 0x0018, 0x0060, "1500"},
        {"0018 0060 DS 1  KVP\t%.99999f", 0x0018, 0x0060, "1500"},
        {"0018 0060 DS 1  KVP\t%.1d", 0x0018, 0x0060, "1500"}, // an integer conversion for a number
        {"0018 0060 DS 1  KVP\t%ld%d", 0x0018, 0x0060, "1500"},
        {"0018 0060 DS 1  KVP\t%n", 0x0018, 0x0060, "%n1500"}, // no format rule: a prefix, never printf
        {"0018 0060 DS 1  KVP\t%x", 0x0018, 0x0060, "%x1500"},
    };
    for (const auto& c : cases) {
        kytest::TempDir folder;
        const auto formats = dictionary(folder, {c.line});
        ASSERT_TRUE(formats);
        EXPECT_EQ(imagerec::getTagText(*image, c.group, c.element, formats.get(), true, true), c.expected)
            << c.line;
        // Without applyFormat the text is the element's own.
        EXPECT_EQ(imagerec::getTagText(*image, c.group, c.element, formats.get(), true, false),
                  imagerec::getTagText(*image, c.group, c.element, nullptr, true, false));
    }
}

TEST(TagValueFormatTest, BoundsOfOneConversion) {
    const struct {
        const char* item;
        bool formats;
    } cases[] = {
        {"%64.64f", true},        {"%65f", false}, {"%.65f", false}, {"%-+ #0.3g", true}, {"%%%f%%", true},
        {"%f%", false},           {"%", false},    {"%*f", false},   {"%1$f", false},     {"%Lf", false},
        {"no conversion", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagformat::formatNumber(c.item, 1.25).has_value(), c.formats) << c.item;
    EXPECT_EQ(tagformat::formatNumber("%%%f%%", 1.25), "%1.250000%");
    EXPECT_EQ(tagformat::formatInteger("%d", 1LL << 40), std::nullopt);
    EXPECT_EQ(tagformat::formatText("%.2s|", "abc"), "ab|");
    EXPECT_EQ(tagformat::formatText("%d", "abc"), std::nullopt);
}

TEST(TagValueFormatTest, ElapsedTimeOfHugeAndNegativeSeconds) {
    util::loadMessageTable("en");
    CTagDicItem item;
    item.format = "TimeSec";
    EXPECT_EQ(tagformat::applyFormat("1e300", item), "35791394min. 7sec.");
    EXPECT_EQ(tagformat::applyFormat("-5", item), "-5sec.");
    EXPECT_EQ(tagformat::applyFormat("60", item), "1min. 0sec.");
}

TEST(ImageInfoTagTextNoFileTest, EmptyWithoutFile) {
    ImageInfo image(nullptr, false, 0);
    EXPECT_EQ(imagerec::getTagText(image, 0x0008, 0x0020, nullptr, true, true), "");
    EXPECT_EQ(imagerec::getTagText(image, 0x0008, 0x0100, nullptr, true, true, "00540220>00080100"), "");
}

} // namespace
