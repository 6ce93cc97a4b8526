// The parse of elements straight from bytes in memory (the header scan's way) against the same
// parse through a stream without bytes in memory, which reads every field with a call: both must
// give the same elements, positions and faults, whole or cut anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "DicomBytes.h"
#include "dicom/CTagDic.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElementSet.h"
#include "dicom/SFError.h"
#include "dicom/VR.h"
#include "support/DicomFixtures.h"

namespace in_place_parse_test {

using dicombytes::Builder;
using dicombytes::CallStream;

/// Everything a parse made, in order: each element's tag, VR, positions and value bytes, the
/// items of sequences nested, then the faults recorded.
void describe(const SFElementSet& set, std::string& out) {
    for (std::size_t g = 0; g < set.getGroupCount(); ++g) {
        const SFElementGroup* group = set.getGroupAt(g);
        for (std::size_t i = 0; i < group->getElementCount(); ++i) {
            SFElementBase* e = group->getElementAt(i);
            out += std::to_string(e->group()) + "," + std::to_string(e->element()) + " " +
                   vr::toText(e->vr()) + " @" + std::to_string(e->startPosition()) + "-" +
                   std::to_string(e->endPosition());
            if (const std::uint8_t* value = e->getValue(0)) {
                out += " [" + std::string(reinterpret_cast<const char*>(value), e->getLength(0)) + "]";
            }
            out += "\n";
            if (SFElementSetList* items = e->getItems()) {
                for (const SFElementSet* item : *items) {
                    out += "item {\n";
                    describe(*item, out);
                    out += "}\n";
                }
            }
        }
    }
}

std::string describe(bool ok, const SFElementSet& set, const SFErrorList& errors) {
    std::string out = ok ? "read\n" : "failed\n";
    describe(set, out);
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const SFError& e = errors[i];
        out += "fault " + std::to_string(static_cast<int>(e.code)) + " " + std::to_string(e.group) + "," +
               std::to_string(e.element) + " @" + std::to_string(e.start) + "-" + std::to_string(e.end) +
               "\n";
    }
    return out;
}

/// The parse from bytes in memory and the parse through calls, each described.
std::pair<std::string, std::string> bothWays(const std::string& bytes, std::uint64_t length) {
    const ReadContext context{.dictionary = dicomfix::dictionary(), .encoding = kExplicitLittle};
    SFElementSet inPlace, called;
    SFErrorList inPlaceErrors, calledErrors;
    MemZubStream memory;
    dicombytes::view(memory, bytes);
    ReadContext withErrors = context;
    withErrors.errors = &inPlaceErrors;
    const bool inPlaceOk = inPlace.parse(memory, withErrors, length);
    CallStream calls(bytes);
    withErrors.errors = &calledErrors;
    const bool calledOk = called.parse(calls, withErrors, length);
    EXPECT_EQ(memory.getPosition(), calls.getPosition());
    return {describe(inPlaceOk, inPlace, inPlaceErrors), describe(calledOk, called, calledErrors)};
}

std::string text(std::size_t n, char c = 'A') {
    return std::string(n, c);
}

/// A header with what the parse in place takes and what it leaves to the general read, next to
/// each other: values around the sizes of the fixed move and of the inline room, empty values,
/// a group length, groups and elements out of order, a duplicate, long-header plain values,
/// a sequence whose items open their own groups, defined and undefined lengths, bulk data.
std::string mixedHeader() {
    const std::string firstItem = Builder()
                                      .shortElement(0x0008, 0x1150, "UI", "1.2.3")
                                      .shortElement(0x0008, 0x1155, "UI", "1.2.3.4")
                                      .str();
    const std::string secondItem = Builder()
                                       .shortElement(0x0008, 0x0005, "CS", "ISO_IR 100")
                                       .shortElement(0x0010, 0x0010, "PN", text(33))
                                       .shortElement(0x0010, 0x0010, "PN", "DUP")
                                       .str();
    return Builder()
        .shortElement(0x0008, 0x0000, "UL", std::string("\x20\x00\x00\x00", 4))
        .shortElement(0x0008, 0x0005, "CS", "ISO_IR 192")
        .shortElement(0x0008, 0x0008, "CS", text(31))
        .shortElement(0x0008, 0x0016, "UI", text(32))
        .shortElement(0x0008, 0x0018, "UI", text(35))
        .shortElement(0x0008, 0x0020, "DA", text(36))
        .shortElement(0x0008, 0x0021, "DA", "")
        .shortElement(0x0008, 0x0030, "TM", text(37))
        .shortElement(0x0008, 0x0012, "DA", "20240101") // out of order
        .shortElement(0x0008, 0x0030, "TM", "101010")   // a duplicate
        .tag(0x0008, 0x1140)
        .raw("SQ")
        .u16(0)
        .u32(0xFFFFFFFF)
        .tag(0xFFFE, 0xE000)
        .u32(static_cast<std::uint32_t>(firstItem.size()))
        .raw(firstItem)
        .tag(0xFFFE, 0xE000)
        .u32(0xFFFFFFFF)
        .raw(secondItem)
        .tag(0xFFFE, 0xE00D)
        .u32(0)
        .tag(0xFFFE, 0xE0DD)
        .u32(0)
        .shortElement(0x0010, 0x0020, "LO", text(100))
        .longElement(0x0018, 0x9219, "SV", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8))
        .shortElement(0x0018, 0x0050, "DS", "5")
        .shortElement(0x0009, 0x0010, "LO", "PRIVATE") // a group below the highest
        .longElement(0x0009, 0x1001, "UN", "1234")
        .shortElement(0x0028, 0x0010, "US", std::string("\x02\x00", 2))
        .shortElement(0x0028, 0x0011, "US", std::string("\x02\x00", 2))
        .shortElement(0x0028, 0x0100, "US", std::string("\x08\x00", 2))
        .longElement(0x7FE0, 0x0010, "OW", "abcd")
        .shortElement(0x7FE1, 0x0010, "ZZ", "??") // a VR nobody knows
        .str();
}

TEST(InPlaceParseTest, AgreesWithTheReadThroughCallsWholeAndCutAnywhere) {
    const std::string bytes = mixedHeader();
    const auto [whole, wholeByCalls] = bothWays(bytes, bytes.size());
    EXPECT_EQ(whole, wholeByCalls);
    // The fixture reaches what it is for: both items, the values past the sequence, the pixels.
    for (const char* line : {"item {\n8,4432 UI", "16,16 PN", "24,37401 SV", "32736,16 OW", "fault "}) {
        EXPECT_NE(whole.find(line), std::string::npos) << line << " in\n" << whole;
    }
    // A file cut short, and the length past what the file holds: values reach past the end.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::string prefix = bytes.substr(0, n);
        for (std::uint64_t length :
             {static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(bytes.size())}) {
            const auto [inPlace, byCalls] = bothWays(prefix, length);
            ASSERT_EQ(inPlace, byCalls) << "cut at " << n << " of " << bytes.size() << ", length " << length;
        }
    }
}

TEST(InPlaceParseTest, ARunOverSeveralRegionBlocksAgreesWithTheReadThroughCalls) {
    // Enough elements for several of the region's blocks, their values moved short, kept on the
    // heap (noted with the region between short ones), kept inside without a move, and empty.
    const std::size_t sizes[] = {8, 40, 33, 0, 2, 64};
    Builder builder;
    for (std::uint16_t group = 0x0009; group < 0x0009 + 2 * 6; group += 2) {
        for (std::uint16_t number = 1; number <= 100; ++number) {
            const std::size_t size = sizes[number % std::size(sizes)];
            builder.shortElement(group, number, "LO", text(size, static_cast<char>('a' + number % 26)));
        }
    }
    const std::string bytes = builder.str();
    const auto [inPlace, byCalls] = bothWays(bytes, bytes.size());
    EXPECT_EQ(inPlace, byCalls);
    EXPECT_NE(inPlace.find("19,100 LO"), std::string::npos) << inPlace.substr(inPlace.size() - 200);
}

TEST(InPlaceParseTest, AnItemTagEndsTheSetWhateverItsLengthSpells) {
    // An item tag in a data set ends it even where the item's length reads as a VR of letters.
    const std::string bytes = Builder()
                                  .shortElement(0x0008, 0x0020, "DA", "20240101")
                                  .tag(0xFFFE, 0xE000)
                                  .raw("UI")
                                  .u16(0)
                                  .shortElement(0xFFFF, 0x0010, "SH", "AFTER")
                                  .str();
    const auto [inPlace, byCalls] = bothWays(bytes, bytes.size());
    EXPECT_EQ(inPlace, byCalls);
    EXPECT_EQ(inPlace.find("AFTER"), std::string::npos) << inPlace;
}

TEST(InPlaceParseTest, ADefinedLengthSetEndsWhereItsLengthSays) {
    // A defined-length set ends before any element that would start at its last byte or later
    // (one trailing pad byte is tolerated); an element that starts inside it is read whole.
    const std::string bytes = Builder()
                                  .shortElement(0x0008, 0x0020, "DA", "20240101")
                                  .shortElement(0x0008, 0x0030, "TM", "101010")
                                  .shortElement(0x0008, 0x0050, "SH", "ACC")
                                  .str();
    for (std::uint64_t length = 0; length <= bytes.size() + 2; ++length) {
        const auto [inPlace, byCalls] = bothWays(bytes, length);
        ASSERT_EQ(inPlace, byCalls) << "length " << length;
    }
    EXPECT_EQ(bothWays(bytes, 17).first, "read\n8,32 DA @0-16 [20240101]\n");
    EXPECT_EQ(bothWays(bytes, 18).first, "read\n8,32 DA @0-16 [20240101]\n8,48 TM @16-30 [101010]\n");
}

TEST(InPlaceParseTest, EveryVrFindsTheElementThatHoldsIt) {
    struct Case {
        const char* letters;
        vr::Holder holder;
    };
    const Case cases[] = {
        {"UI", vr::Holder::PlainShort}, {"US", vr::Holder::PlainShort}, {"AE", vr::Holder::PlainShort},
        {"TM", vr::Holder::PlainShort}, {"SV", vr::Holder::PlainLong},  {"UV", vr::Holder::PlainLong},
        {"SQ", vr::Holder::Sequence},   {"OB", vr::Holder::Bulk},       {"OW", vr::Holder::Bulk},
        {"UT", vr::Holder::Bulk},       {"UR", vr::Holder::Bulk},       {"UN", vr::Holder::Unknown},
        {"ZZ", vr::Holder::Unknown},    {"ui", vr::Holder::Unknown},    {"U@", vr::Holder::Unknown},
        {"[I", vr::Holder::Unknown},    {"\xD5I", vr::Holder::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vr::holderOf(vr::fromText(c.letters)), c.holder) << c.letters;
    }
    EXPECT_EQ(vr::holderOf(0), vr::Holder::Unknown);
    // The table look-up agrees with the comparisons it replaces for every two bytes there are.
    for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
        const auto code = static_cast<std::uint16_t>(c);
        ASSERT_EQ(vr::holderOf(code), vr::detail::classify(code)) << std::hex << c;
    }
}

} // namespace in_place_parse_test
