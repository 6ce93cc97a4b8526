/*
 * Checks how DICOM tag descriptions are looked up when they come from the built-in text, from a
 * TagDic.dic file in a folder, or from a stream loaded on top. Expected names, formats and counts
 * are compared after a load, and an eagerly loaded dictionary is the yardstick for one whose text
 * is read at first use. Where two lines describe the same tag, the earlier line wins, so the order
 * of loading matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/streams/MemZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/VR.h"
#include "support/TestSupport.h"

namespace {

TEST(TagDicTest, BuiltInEntries) {
    CTagDic dic;
    ASSERT_TRUE(dic.loadResource(CTagDic::kBuiltInId));
    // An unknown id is refused, and the lookups below show that the refusal leaves the entries
    // already loaded in place.
    EXPECT_FALSE(dic.loadResource(7));
    struct Case {
        std::uint16_t group, element;
        const char* name; // null: no entry
        const char* vr;
    };
    // Overlay Data is found at 0x6002 and 0x60FF, while 0x6100, just past that range of groups,
    // must find nothing.
    const Case cases[] = {
        {0x0028, 0x0004, "Photometric Interpretation", "CS"}, // not the later "04x0" line
        {0x6002, 0x3000, "Overlay Data", "OW"},
        {0x60FF, 0x3000, "Overlay Data", "OW"},
        {0x5010, 0x3000, "Curve Data", "OW"},
        {0x6100, 0x0010, nullptr, nullptr},
        {0xFFFE, 0xE000, "Item", "**"},
        {0x0000, 0x0000, "Command Group Length", "UL"},
        {0x0072, 0x0083, "Selector UV Value", "UV"},
    };
    for (const auto& c : cases) {
        const CTagDicItem* item = dic.findItem(c.group, c.element);
        if (!c.name) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->name, c.name);
        EXPECT_EQ(vr::toText(vr::fromDictionary(item->vr)), c.vr);
    }
    EXPECT_EQ(dic.findItem(0x0018, 0x1153)->format, "%g mAs");
    EXPECT_DOUBLE_EQ(dic.findItem(0x0018, 0x1153)->scale, 0.001);
    EXPECT_EQ(dic.findItem(0x0010, 0x0010)->format, "");
    EXPECT_EQ(dic.findItem(0x0010, 0x0010)->scale, 0.0);
    EXPECT_EQ(dic.findItem(0x0010, 0x0010)->vm, 0x3120);
}

TEST(TagDicTest, FileFormatRules) {
    kytest::TempDir dir;
    std::string text = "0010 ---- xx    Patient group\r\n"
                       "0010 0010 PN 1  First name\r\n"
                       "0010 0010 LO 1  Second line loses\r\n"
                       "0010 0020 LO 1  \r\n"
                       "0009 00x0 LO 1  Cut\tfmt\t2.5\r\n"
                       "0011 1234 SH 1  \x81\x66quoted\r\n"
                       "0011 1235 SH 1  no line end";
    kytest::writeFile(dir.file("TagDic.dic"), text);
    auto dic = loadTagDictionary(dir.path());
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic->findGroup(0x0010)->name, "Patient group");
    EXPECT_EQ(dic->findItem(0x0010, 0x0010)->name, "First name");
    EXPECT_EQ(dic->findItem(0x0010, 0x0020)->name, "");
    // The x in 00x0 matches the 0 looked up here. The first tab ends the name, and the text up to
    // the next tab is the format.
    EXPECT_EQ(dic->findItem(0x0009, 0x0000)->format, "fmt");
    EXPECT_EQ(dic->findItem(0x0011, 0x1234)->name, "\xE2\x80\x99quoted"); // cp932 read as UTF-8
    EXPECT_EQ(dic->findItem(0x0011, 0x1235)->name, "");
    EXPECT_EQ(dic->findItem(0x0028, 0x0004), nullptr); // a present file replaces the built-in one
    // Seven lines give five items: the group line and the second 0010 0010 line add none.
    EXPECT_EQ(dic->itemCount(), 5u);

    kytest::TempDir empty;
    auto builtIn = loadTagDictionary(empty.path());
    ASSERT_NE(builtIn, nullptr);
    EXPECT_GT(builtIn->itemCount(), 4000u);
}

// The built-in text left for the first use must read as the eager load does: whole for the
// first readers, even when they come at once from several threads, and before any text loaded
// after it, so that its lines still win.
TEST(TagDicTest, BuiltInTextReadAtFirstUseMatchesTheEagerLoad) {
    CTagDic eager;
    ASSERT_TRUE(eager.loadResource(CTagDic::kBuiltInId));
    // A bad id is reported by the call itself, not put off until the first lookup.
    EXPECT_FALSE(CTagDic().loadResourceOnFirstUse(7));

    CTagDic deferred;
    ASSERT_TRUE(deferred.loadResourceOnFirstUse(CTagDic::kBuiltInId));
    constexpr int kReaders = 8;
    std::atomic<int> whole{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        // Whichever reader comes first sets off the reading. The others must wait for it, since a
        // half-read text would give a missing entry or a lower count.
        readers.emplace_back([&] {
            const CTagDicItem* item = deferred.findItem(0x0028, 0x0004);
            if (item != nullptr && item->name == "Photometric Interpretation" &&
                deferred.itemCount() == eager.itemCount()) {
                ++whole;
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(whole.load(), kReaders);

    CTagDic later;
    ASSERT_TRUE(later.loadResourceOnFirstUse(CTagDic::kBuiltInId));
    // The first line clashes with a built-in tag and the second is new, so the count may grow by
    // one and no more.
    const std::string extra = "0010 0010 LO 1  Loaded later\r\n"
                              "7777 0001 LO 1  Only here\r\n";
    MemZubStream stream;
    stream.attach(reinterpret_cast<const unsigned char*>(extra.data()), extra.size());
    ASSERT_TRUE(later.loadStream(stream));
    EXPECT_EQ(later.findItem(0x0010, 0x0010)->name, eager.findItem(0x0010, 0x0010)->name);
    ASSERT_NE(later.findItem(0x7777, 0x0001), nullptr);
    EXPECT_EQ(later.itemCount(), eager.itemCount() + 1);
}

} // namespace
