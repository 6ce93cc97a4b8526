// The region a top-level parse lays its in-place elements into: its room, and the life of the
// elements in it while the data set is edited, copied, cleared and freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "DicomBytes.h"
#include "dicom/ReadContext.h"
#include "dicom/SFElementSet.h"
#include "dicom/internal/ElementRegion.h"
#include "support/DicomFixtures.h"

namespace element_region_test {

using dicom_internal::ElementRegion;
using dicombytes::Builder;

constexpr std::size_t kPiece = ElementRegion::rounded(88);

TEST(ElementRegionTest, GivesAlignedRoomThatNeverOverlapsAcrossBlocksAndAgainAfterRelease) {
    ElementRegion region;
    EXPECT_FALSE(region.holdsMemory());
    // Three blocks' worth: each piece is filled with its own number and must keep it.
    const std::size_t count = 3 * ElementRegion::kBlockBytes / kPiece;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::uint8_t*> pieces;
        for (std::size_t i = 0; i < count; ++i) {
            auto* piece = static_cast<std::uint8_t*>(region.take(kPiece));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(piece) % ElementRegion::kAlign, 0U);
            std::memset(piece, static_cast<int>(i & 0xFF), kPiece);
            pieces.push_back(piece);
        }
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t b = 0; b < kPiece; ++b) {
                ASSERT_EQ(pieces[i][b], static_cast<std::uint8_t>(i & 0xFF))
                    << "piece " << i << " byte " << b;
            }
        }
        EXPECT_TRUE(region.holdsMemory());
        region.release();
        EXPECT_FALSE(region.holdsMemory());
    }
    EXPECT_THROW(region.take(ElementRegion::kMaxTake + ElementRegion::kAlign), std::bad_alloc);
}

/// A header the run takes in place, with short and long values (a UID past the inline room).
std::string header() {
    return Builder()
        .shortElement(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2")
        .shortElement(0x0008, 0x0018, "UI", "1.2.392.200036.9116.2.6.1.48.1214245415.1234567890.123456")
        .shortElement(0x0008, 0x0060, "CS", "CT")
        .shortElement(0x0010, 0x0010, "PN", "DOE^JOHN")
        .shortElement(0x0010, 0x0020, "LO", "PID-1")
        .shortElement(0x0020, 0x0013, "IS", "7 ")
        .str();
}

void parseInto(SFElementSet& set, const std::string& bytes) {
    const ReadContext context{.dictionary = dicomfix::dictionary(), .encoding = kExplicitLittle};
    MemZubStream stream;
    dicombytes::view(stream, bytes);
    ASSERT_TRUE(set.parse(stream, context, bytes.size()));
}

/// The values of the set, tag by tag.
std::string values(const SFElementSet& set) {
    std::string out;
    for (std::size_t g = 0; g < set.getGroupCount(); ++g) {
        const SFElementGroup* group = set.getGroupAt(g);
        for (std::size_t i = 0; i < group->getElementCount(); ++i) {
            const SFElementBase* e = group->getElementAt(i);
            out += std::to_string(e->group()) + "," + std::to_string(e->element()) + "=" +
                   e->toString(nullptr, 0, false) + "\n";
        }
    }
    return out;
}

TEST(ElementRegionTest, ParsedElementsStayWholeThroughEditsAndLeaveNothingBehindThem) {
    const std::string longName(200, 'N');
    struct Case {
        const char* name;
        std::function<void(SFElementSet&)> edit;
        std::vector<std::string> present; ///< lines the edited set shows
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"remove an element",
         [](SFElementSet& s) { s.removeElement(0x0010, 0x0010); },
         {"16,32=PID-1"},
         {"DOE^JOHN"}},
        {"a long value over a parsed one",
         [&](SFElementSet& s) { s.setString(0x0010, 0x0010, "PN", longName); },
         {"16,16=" + longName, "8,96=CT"},
         {"DOE^JOHN"}},
        {"a short value over a long parsed one",
         [](SFElementSet& s) { s.setString(0x0008, 0x0018, "UI", "1.2.3"); },
         {"8,24=1.2.3", "8,22=1.2.840.10008.5.1.4.1.1.2"},
         {"1214245415"}},
        {"remove a group", [](SFElementSet& s) { s.removeGroup(0x0010); }, {"8,96=CT", "32,19=7"}, {"PID-1"}},
        {"a new element among parsed ones",
         [](SFElementSet& s) { s.setString(0x0010, 0x0030, "DA", "19700101"); },
         {"16,48=19700101", "16,32=PID-1"},
         {}},
    };
    SFElementSet reference;
    parseInto(reference, header());
    const std::string unedited = values(reference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Elements made outside the parse, in the kept element memory, alive across everything.
        SFElementSet outside;
        outside.setString(0x0008, 0x0060, "CS", "MR");
        {
            SFElementSet parsed;
            parseInto(parsed, header());
            c.edit(parsed);
            outside.setString(0x0010, 0x0010, "PN", "ROE^JANE");
            const std::string shown = values(parsed);
            for (const std::string& line : c.present) {
                EXPECT_NE(shown.find(line + "\n"), std::string::npos) << line << " in\n" << shown;
            }
            for (const std::string& text : c.absent) {
                EXPECT_EQ(shown.find(text), std::string::npos) << text << " in\n" << shown;
            }
        }
        // The freed set's blocks serve the next parse: nothing made outside may lie in them.
        SFElementSet next;
        parseInto(next, header());
        EXPECT_EQ(values(outside), "8,96=MR\n16,16=ROE^JANE\n");
        EXPECT_EQ(values(next), unedited);
    }
}

TEST(ElementRegionTest, ACopyAndAReparseOutliveTheElementsTheyCameFrom) {
    SFElementSet copy;
    {
        SFElementSet parsed;
        parseInto(parsed, header());
        copy.copyFrom(parsed, false);
        // Cleared and parsed again: the region's blocks are given back and taken anew.
        parsed.clear();
        parseInto(parsed, header());
        EXPECT_EQ(values(parsed), values(copy));
        // A copy into the parsed set gives up its own elements first.
        SFElementSet other;
        other.setString(0x0008, 0x0060, "CS", "US");
        parsed.copyFrom(other, false);
        EXPECT_EQ(values(parsed), "8,96=US\n");
    }
    SFElementSet reuse;
    parseInto(reuse, header());
    EXPECT_EQ(values(copy), values(reuse));
    EXPECT_NE(values(copy).find("8,24=1.2.392.200036.9116.2.6.1.48.1214245415.1234567890.123456"),
              std::string::npos);
}

} // namespace element_region_test
