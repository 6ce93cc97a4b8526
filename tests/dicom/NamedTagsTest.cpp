// The named tag constants and UIDs: numbers, VRs and keywords against the data dictionary and
// against DCMTK's dictionary, the setters that take the VR from the dictionary, and the UIDs
// against the built-in tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "dicom/CTagDic.h"
#include "dicom/SFElementBase.h"
#include "dicom/SFElementSet.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "dicom/VR.h"
#include "support/PeerSkip.h"

namespace {

// Checks the fields stored in each constant as well as keyword() and hexKey(), which work from the
// tag. The hex key is the group and then the element, four uppercase digits each: 0x0020 and
// 0x000D give "0020000D".
TEST(NamedTagsTest, ConstantsCarryNumberVrAndKeyword) {
    struct Case {
        DicomTag tag;
        std::uint16_t group, element;
        const char* vr;
        const char* keyword;
        const char* hexKey;
    };
    const Case cases[] = {
        {tags::kPatientName, 0x0010, 0x0010, "PN", "PatientName", "00100010"},
        {tags::kStudyInstanceUID, 0x0020, 0x000D, "UI", "StudyInstanceUID", "0020000D"},
        {tags::kPixelData, 0x7FE0, 0x0010, "OW", "PixelData", "7FE00010"},
        // "US or SS": the first VR of the dictionary.
        {tags::kSmallestImagePixelValue, 0x0028, 0x0106, "US", "SmallestImagePixelValue", "00280106"},
        // A repeating group is named by its first group.
        {tags::kOverlayData, 0x6000, 0x3000, "OW", "OverlayData", "60003000"},
        {tags::kCommandField, 0x0000, 0x0100, "US", "CommandField", "00000100"},
        {tags::kItem, 0xFFFE, 0xE000, "**", "Item", "FFFEE000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(c.tag.group, c.group);
        EXPECT_EQ(c.tag.element, c.element);
        EXPECT_STREQ(c.tag.vr, c.vr);
        EXPECT_EQ(c.tag.keyword(), c.keyword);
        EXPECT_EQ(c.tag.hexKey(), c.hexKey);
    }
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((DicomTag{0x0009, 0x0010}.keyword()), ""); // private creator: no keyword
    // Tags compare by number alone: the VR here is LO while the constant has PN, and they are
    // still equal.
    EXPECT_EQ((DicomTag{0x0010, 0x0010, "LO"}), tags::kPatientName);
}

// DCMTK's dictionary lines: "(GGGG,EEEE)<TAB>VR<TAB>Keyword<TAB>VM<TAB>version", a repeating
// group written as a range of groups ("(6000-60FF,0010)") and retired keywords with a prefix.
std::vector<std::pair<DicomTag, std::string>> dcmtkKeywords() {
    std::vector<std::pair<DicomTag, std::string>> entries;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/share")) {
        const std::filesystem::path dic = dir.path() / "dicom.dic";
        // The prefix test accepts any suffix after "libdcmtk", so the directory name may carry a
        // version.
        if (dir.path().filename().string().rfind("libdcmtk", 0) != 0 || !std::filesystem::exists(dic)) {
            continue;
        }
        std::ifstream in(dic);
        // Captures the first group, the element and the keyword without its RETIRED_ prefix. A
        // line with "(6000-60FF,3000)" yields 6000 and 3000, matching the rule that a repeating
        // group is named by its first group. Lines of another shape, such as comments, fail the
        // full match and are skipped.
        const std::regex line(
            R"(\(([0-9A-F]{4})(?:-[0-9A-F]{4})?,([0-9A-F]{4})\)\t\w+\t(?:RETIRED_)?(\w+)\t.*)");
        std::smatch m;
        for (std::string text; std::getline(in, text);) {
            if (std::regex_match(text, m, line)) {
                const DicomTag tag{static_cast<std::uint16_t>(std::stoul(m[1], nullptr, 16)),
                                   static_cast<std::uint16_t>(std::stoul(m[2], nullptr, 16))};
                // The match refers to characters inside text, which the next getline overwrites,
                // so the keyword has to be copied into the entry here.
                entries.emplace_back(tag, m[3]);
            }
        }
        // One dictionary is enough: stopping at the first keeps a second installation from adding
        // the same tags again.
        break;
    }
    return entries;
}

TEST(NamedTagsTest, KeywordsAgreeWithDcmtkDictionary) {
    const auto entries = dcmtkKeywords();
    // With no entries the loop would compare nothing and the count at the end would fail, so a
    // machine without the dictionary is handled first.
    if (entries.empty()) {
        KY_SKIP_WITHOUT_PEER("DCMTK's dicom.dic is not installed");
    }
    int shared = 0;
    for (const auto& [tag, keyword] : entries) {
        if (tag.keyword().empty()) {
            continue; // newer than our dictionary, or a DCMTK private entry
        }
        // Counts just the tags that both sides name. Without this count, a keyword() that returned
        // nothing for every tag would skip the whole loop and pass.
        ++shared;
        EXPECT_EQ(tag.keyword(), keyword) << tag.hexKey();
    }
    // Nearly the whole standard dictionary is in both.
    EXPECT_GT(shared, 4000);
}

// The setters get no VR in most calls and must take it from the tag constant. Each element's
// stored VR is then checked, followed by reading values back and removing an element through the
// same constants.
TEST(NamedTagsTest, SettersTakeTheDictionaryVr) {
    SFElementSet set;
    set.setString(tags::kPatientName, "DOE^JOHN");
    set.setString(tags::kSOPInstanceUID, "1.2.3");
    set.setString(tags::kModality, "CT");
    set.setUShort(tags::kRows, 512);
    set.setDouble(tags::kSliceThickness, 2.5);
    set.setULong(tags::kSimpleFrameList, 7);
    // The second VR of a "US or SS" attribute, given by hand.
    set.setUShort(tags::kSmallestImagePixelValue, "SS", 0xFFFF);
    const std::pair<DicomTag, std::uint16_t> expected[] = {
        {tags::kPatientName, vr::PN},
        {tags::kSOPInstanceUID, vr::UI},
        {tags::kModality, vr::CS},
        {tags::kRows, vr::US},
        {tags::kSliceThickness, vr::DS},
        {tags::kSimpleFrameList, vr::UL},
        {tags::kSmallestImagePixelValue, vr::SS},
    };
    for (const auto& [tag, code] : expected) {
        const SFElementBase* element = set.getElement(tag);
        ASSERT_NE(element, nullptr) << tag.keyword();
        // Both codes are turned into text so that a failure shows VR names instead of numbers.
        EXPECT_EQ(vr::toText(element->vr()), vr::toText(code)) << tag.keyword();
    }
    EXPECT_EQ(set.getString(tags::kPatientName), "DOE^JOHN");
    EXPECT_EQ(set.getElement(tags::kSOPInstanceUID)->getLength(0), 6u); // padded with a NUL
    EXPECT_EQ(set.getUShort(tags::kRows), 512);
    EXPECT_DOUBLE_EQ(set.getDouble(tags::kSliceThickness), 2.5);
    EXPECT_TRUE(set.removeElement(tags::kModality));
    EXPECT_EQ(set.getElement(tags::kModality), nullptr);
}

// Uses a dictionary with no settings loaded, so the lookups are answered from the built-in
// records. A UID constant with a wrong digit would find no record or one with another name or
// kind.
TEST(NamedTagsTest, UidsNameTheBuiltInTableEntries) {
    CTagDic dic;
    struct Syntax {
        const char* uid;
        const char* name;
    };
    const Syntax syntaxes[] = {
        {uids::kImplicitVRLittleEndian, "Implicit RAW"},
        {uids::kExplicitVRBigEndian, "Explicit(big endian) RAW"},
        {uids::kJPEGBaseline8Bit, "JPEG 1 baseline"},
        {uids::kJPEGLSNearLossless, "JPEG-LS Lossy (Near-Lossless) Image Compression"},
        {uids::kJPEG2000, "JPEG 2000 Image Compression"},
        {uids::kRLELossless, "RLE Lossless"},
    };
    for (const auto& s : syntaxes) {
        const SyntaxInfo* info = dic.findSyntax(s.uid);
        ASSERT_NE(info, nullptr) << s.uid;
        EXPECT_EQ(info->name, s.name);
    }
    struct SopClass {
        const char* uid;
        int kind;
    };
    const SopClass classes[] = {
        {uids::kCTImageStorage, 0},
        {uids::kTwelveLeadECGWaveformStorage, 1},
        {uids::kGrayscaleSoftcopyPresentationStateStorage, 2},
        {uids::kKeyObjectSelectionDocumentStorage, 5},
        {uids::kEncapsulatedPDFStorage, 7},
        {uids::kRawDataStorage, 11},
    };
    for (const auto& c : classes) {
        // The record is looked up before its kind because an unknown UID also gives kind 0.
        // Without this check, a wrong CT constant, whose expected kind is 0, would pass unnoticed.
        ASSERT_NE(dic.findSOPClass(c.uid), nullptr) << c.uid;
        EXPECT_EQ(dic.getSOPClassKind(c.uid), c.kind) << c.uid;
    }
}

} // namespace
