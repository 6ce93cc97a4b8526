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
#include "dicom/SFElementSQ.h"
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
        .shortElement(0x0010, 0x0040, "CS", "")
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

/// An edit of a parsed set (or of a sequence in it), and what the edited values then show.
template <class Target> struct EditCase {
    const char* name;
    std::function<void(Target&)> edit;
    std::vector<std::string> present; ///< lines the edited values show
    std::vector<std::string> absent;  ///< texts they no longer hold
};

template <class Target> void expectShown(const std::string& shown, const EditCase<Target>& c) {
    for (const std::string& line : c.present) {
        EXPECT_NE(shown.find(line + "\n"), std::string::npos) << line << " in\n" << shown;
    }
    for (const std::string& text : c.absent) {
        EXPECT_EQ(shown.find(text), std::string::npos) << text << " in\n" << shown;
    }
}

TEST(ElementRegionTest, ParsedElementsStayWholeThroughEditsAndLeaveNothingBehindThem) {
    const std::string longName(200, 'N');
    const EditCase<SFElementSet> cases[] = {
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
        {"a long value over an empty parsed one",
         [&](SFElementSet& s) { s.setString(0x0010, 0x0040, "CS", longName); },
         {"16,64=" + longName, "16,32=PID-1"},
         {}},
        {"remove a group", [](SFElementSet& s) { s.removeGroup(0x0010); }, {"8,96=CT", "32,19=7"}, {"PID-1"}},
        {"a new element among parsed ones",
         [](SFElementSet& s) { s.setString(0x0010, 0x0030, "DA", "19700101"); },
         {"16,48=19700101", "16,32=PID-1"},
         {}},
    };
    SFElementSet reference;
    parseInto(reference, header());
    const std::string unedited = values(reference);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Elements made outside the parse, in the kept element memory, alive across everything.
        SFElementSet outside;
        outside.setString(0x0008, 0x0060, "CS", "MR");
        {
            SFElementSet parsed;
            parseInto(parsed, header());
            c.edit(parsed);
            outside.setString(0x0010, 0x0010, "PN", "ROE^JANE");
            expectShown(values(parsed), c);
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

/// The values of a sequence's items, one after another.
std::string itemValues(const SFElementSQ& sq) {
    std::string out;
    for (int i = 0; i < sq.getItemCount(); ++i) {
        out += values(*sq.getItemAt(i));
    }
    return out;
}

/// A header whose sequence's items the run takes in place: a defined and an undefined length.
std::string headerWithItems() {
    const std::string first = Builder()
                                  .shortElement(0x0008, 0x1150, "UI", "1.2.840.10008.5.1.4.1.1.2")
                                  .shortElement(0x0008, 0x1155, "UI", "1.2.3.4")
                                  .str();
    const std::string second = Builder().shortElement(0x0010, 0x0010, "PN", "ITEM^TWO").str();
    return Builder()
        .shortElement(0x0008, 0x0060, "CS", "CT")
        .tag(0x0008, 0x1140)
        .raw("SQ")
        .u16(0)
        .u32(0xFFFFFFFF)
        .tag(0xFFFE, 0xE000)
        .u32(static_cast<std::uint32_t>(first.size()))
        .raw(first)
        .tag(0xFFFE, 0xE000)
        .u32(0xFFFFFFFF)
        .raw(second)
        .tag(0xFFFE, 0xE00D)
        .u32(0)
        .tag(0xFFFE, 0xE0DD)
        .u32(0)
        .shortElement(0x0010, 0x0020, "LO", "PID-1")
        .str();
}

TEST(ElementRegionTest, ItemElementsLieInTheTopSetsRegionAndStayWholeThroughEdits) {
    const std::string longUid(120, '7');
    const EditCase<SFElementSQ> cases[] = {
        {"a long value over an item's element",
         [&](SFElementSQ& sq) { sq.getItemAt(0)->setString(0x0008, 0x1155, "UI", longUid); },
         {"8,4437=" + longUid, "16,16=ITEM^TWO"},
         {"1.2.3.4"}},
        {"an item erased", [](SFElementSQ& sq) { sq.getItems()->erase(0); }, {"16,16=ITEM^TWO"}, {"1.2.3.4"}},
        {"an item's element removed",
         [](SFElementSQ& sq) { sq.getItemAt(1)->removeElement(0x0010, 0x0010); },
         {"8,4437=1.2.3.4"},
         {"ITEM^TWO"}},
        {"the items cleared", [](SFElementSQ& sq) { sq.getItems()->clear(); }, {}, {"1.2.3.4", "ITEM^TWO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SFElementSet outside;
        SFElementSet copy;
        {
            SFElementSet parsed;
            parseInto(parsed, headerWithItems());
            SFElementSQ* sq = parsed.getSequence(0x0008, 0x1140);
            ASSERT_NE(sq, nullptr);
            ASSERT_EQ(sq->getItemCount(), 2);
            for (int i = 0; i < 2; ++i) {
                const SFElementGroup* group = sq->getItemAt(i)->getGroupAt(0);
                EXPECT_NE(group->getElementAt(0)->placement(), SFElementBase::Placement::Own) << "item " << i;
            }
            c.edit(*sq);
            outside.setString(0x0010, 0x0010, "PN", "ROE^JANE");
            expectShown(itemValues(*sq), c);
            copy.copyFrom(parsed, false);
        }
        // The freed set's blocks serve the next parse: the copy and what was made outside keep theirs.
        SFElementSet next;
        parseInto(next, headerWithItems());
        EXPECT_EQ(values(outside), "16,16=ROE^JANE\n");
        const SFElementSQ* copied = copy.getSequence(0x0008, 0x1140);
        ASSERT_NE(copied, nullptr);
        expectShown(itemValues(*copied), c);
        EXPECT_EQ(next.getSequence(0x0008, 0x1140)->getItemCount(), 2);
    }
}

} // namespace element_region_test
