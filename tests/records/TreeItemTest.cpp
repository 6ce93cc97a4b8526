#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/settings/IniFileManager.h"
#include "core/startup/StartupOptions.h"
#include "core/text/BlankSorting.h"
#include "core/text/DateUtil.h"
#include "records/columns/KeyHash.h"
#include "records/rows/BranchTreeItem.h"
#include "records/rows/RowSort.h"

namespace tree_item_test {

void setBlankSorting(bool on) {
    IniFileManager settings;
    settings.setString("OPTION", "BLANKSORTING", on ? "true" : "false");
    util::loadBlankSortingOption(settings);
}

/// A plain row; counts its deletions so that ownership can be checked.
class Row : public BranchTreeItem {
public:
    explicit Row(int* deleted = nullptr) : BranchTreeItem(3), m_deleted(deleted) {}
    ~Row() override {
        if (m_deleted)
            ++*m_deleted;
    }
    int getKind() const override { return kRecordLog; }
    bool isMasked(int column, int level) const override { return column == 2 && level > 0; }

private:
    int* m_deleted;
};

struct CompareCase {
    int type;
    const char* a;
    const char* b;
    bool descending;
    bool blankSorting;
    int expected;
};

class TreeItemCompare : public ::testing::TestWithParam<CompareCase> {
protected:
    void TearDown() override { setBlankSorting(false); }
};

TEST_P(TreeItemCompare, OrdersByCompareType) {
    const CompareCase& c = GetParam();
    util::setDateFormat(0);
    setBlankSorting(c.blankSorting);
    Row a, b;
    a.setValue(0, c.a);
    b.setValue(0, c.b);
    EXPECT_EQ(a.compare(b, c.type, 0, c.descending), c.expected) << c.a << " vs " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeItemCompare,
    ::testing::Values(
        CompareCase{kCompareText, "abc", "abd", false, false, -1},
        CompareCase{kCompareText, "abc", "abd", true, false, 1},
        CompareCase{kCompareText, "", "", false, false, 0}, CompareCase{kCompareText, "", "", true, false, 0},
        // Blank values go last in both directions unless the option lets them follow it.
        CompareCase{kCompareText, "", "a", false, false, 1},
        CompareCase{kCompareText, "", "a", true, false, 1},
        CompareCase{kCompareText, "a", "", true, false, -1},
        CompareCase{kCompareText, "", "a", true, true, -1},
        CompareCase{kCompareText, "", "a", false, true, 1},
        // Bytes compare unsigned: a UTF-8 letter sorts after ASCII.
        CompareCase{kCompareText, "\xC3\xA9", "z", false, false, 1},
        CompareCase{kCompareAge, "b", "a", false, false, 1},
        CompareCase{kCompareName, "b", "a", false, false, 1},
        CompareCase{kCompareInteger, "9", "10", false, false, -1},
        CompareCase{kCompareInteger, "007", "7", false, false, 0},
        CompareCase{kCompareInteger, "9", "10", true, false, 1},
        CompareCase{kCompareInteger, "", "1", true, false, 1},
        CompareCase{kCompareDecimal, "1.5", "abc", false, false, 1},
        CompareCase{kCompareDecimal, "1e2", "100", false, false, 0},
        CompareCase{kCompareDecimal, "2", "10", false, false, -1},
        CompareCase{kCompareDecimal, " 5", "1", false, false, -1},
        CompareCase{kCompareDateTime, "2020/01/02", "2020/01/10", false, false, -1},
        CompareCase{kCompareDateTime, "2020/01/02 01:30 PM", "2020/01/02 11:00 AM", false, false, 1},
        // An empty date always goes last, whatever the direction and the option.
        CompareCase{kCompareDateTime, "", "2020/01/02", true, true, 1},
        CompareCase{kCompareDateTime, "2020/01/02", "", true, true, -1},
        CompareCase{kCompareDateTime, "", "", true, false, 0}, CompareCase{9, "b", "a", false, false, 1}));

struct RowSortCase {
    int type;
    bool descending;
    bool blankSorting;
};

class RowSort : public ::testing::TestWithParam<RowSortCase> {
protected:
    void TearDown() override { setBlankSorting(false); }
};

// The column sort converts dates once per row; the order must be the one compare gives.
TEST_P(RowSort, OrdersAsCompareDoes) {
    const RowSortCase& c = GetParam();
    util::setDateFormat(0);
    setBlankSorting(c.blankSorting);
    const char* values[] = {"2020/01/10 09:00",    "", "2019/12/31 23:59", "2020/01/02 01:30 PM", "x",
                            "2020/01/02 11:00 AM", "", "2020/01/10 09:00", "2020/01/02",          "abc"};
    std::vector<std::unique_ptr<Row>> owned;
    std::vector<Row*> rows;
    for (const char* value : values) {
        owned.push_back(std::make_unique<Row>());
        owned.back()->setValue(1, value);
        rows.push_back(owned.back().get());
    }
    std::vector<Row*> expected = rows;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const Row* a, const Row* b) { return a->compare(*b, c.type, 1, c.descending) < 0; });
    sortRowsByColumn(rows, c.type, 1, c.descending);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(rows.back()->getValue(1), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RowSort,
                         ::testing::Values(RowSortCase{kCompareDateTime, false, false},
                                           RowSortCase{kCompareDateTime, true, false},
                                           RowSortCase{kCompareDateTime, true, true},
                                           RowSortCase{kCompareText, false, false},
                                           RowSortCase{kCompareText, true, false}));

TEST(TreeItem, MaskedColumnReadsStarsEvenWhenEmpty) {
    Row row;
    row.setValue(1, "fallback");
    EXPECT_EQ(row.getValue(2, 1), "***");
    EXPECT_EQ(row.getValue(2, 0), "");
    // The masked column answers and the fallback is never consulted.
    EXPECT_EQ(row.getValueOr(2, 1, 1), "***");
    EXPECT_EQ(row.getValueOr(2, 1, 0), "fallback");
    row.setValue(0, row.getValue(0));
    row.setValue(0, static_cast<const char*>(nullptr));
    EXPECT_EQ(row.getValue(0), "");
}

TEST(TreeItem, MaskingNeverChangesOrder) {
    Row a, b;
    a.setValue(2, "a");
    b.setValue(2, "b");
    EXPECT_EQ(a.compare(b, kCompareText, 2, false), -1);
}

// A column written from bytes copies them into its own room; a view of the column's own text
// (a part of it kept, a long text whose room is on the heap) must still come out whole.
TEST(TreeItem, ColumnWrittenFromAViewOfItsOwnText) {
    const std::string longText = "1.2.392.200036.9116.2.5.1.37.2418725";
    struct Case {
        std::string text;
        std::size_t from;
        std::size_t count;
    };
    for (const Case& c : {Case{"short", 0, 3}, Case{"short", 2, 3}, Case{longText, 0, 20},
                          Case{longText, 9, 27}, Case{longText, 0, longText.size()}}) {
        Row row;
        row.setValue(0, c.text);
        row.setValue(0, std::string_view(row.getValue(0)).substr(c.from, c.count));
        EXPECT_EQ(row.getValue(0), c.text.substr(c.from, c.count)) << c.text << " " << c.from;
        row.setValue(1, std::string_view(c.text).substr(c.from, c.count));
        EXPECT_EQ(row.getValue(1), c.text.substr(c.from, c.count));
    }
}

/// A row that keeps the hash of its column 1, and where its store keeps that column's text.
class KeyedRow : public BranchTreeItem {
public:
    static constexpr int kKey = 1;
    KeyedRow() : BranchTreeItem(4, 1, kKey) {}
    explicit KeyedRow(unsigned columns) : BranchTreeItem(columns, 0, kKey) {}
    int getKind() const override { return kRecordLog; }
    std::uint16_t keyPlace() const { return keptKeyPlace(); }
    /// The kept place must be the store's own answer for the key column now, and the text read
    /// there the column's text.
    ::testing::AssertionResult keyPlaceIsRight() const {
        const std::uint16_t expected = texts() != nullptr ? texts()->firstBlockPlace(kKey) : 0;
        if (keptKeyPlace() != expected)
            return ::testing::AssertionFailure()
                   << "kept place " << keptKeyPlace() << ", the store's " << expected;
        if (getKeyValue() != getValue(kKey))
            return ::testing::AssertionFailure() << "read at the kept place \"" << getKeyValue()
                                                 << "\", the text \"" << getValue(kKey) << "\"";
        return ::testing::AssertionSuccess();
    }
};

/// Whether the row's kept hash is the hash of its key's text as it stands now, and its kept place the
/// store's.
::testing::AssertionResult keyHashIsTheTexts(const KeyedRow& row) {
    const std::uint32_t expected = records::hashKeyText(row.getValue(KeyedRow::kKey));
    if (row.getKeyHash() == expected)
        return row.keyPlaceIsRight();
    return ::testing::AssertionFailure() << "kept " << row.getKeyHash() << ", the text \""
                                         << row.getValue(KeyedRow::kKey) << "\" hashes to " << expected;
}

/// Writes the key column (directly or through a copy) and its neighbours in every way a row
/// offers; the kept hash must then be the hash of the text.
TEST(TreeItem, KeyHashFollowsEveryWriteIntoTheKeyColumn) {
    const std::string uid = "1.2.392.200036.9116.2.6.1.48.1234";
    struct Case {
        const char* name;
        void (*write)(KeyedRow& row, const std::string& uid);
    };
    const Case cases[] = {
        {"setValue", [](KeyedRow& row, const std::string& text) { row.setValue(KeyedRow::kKey, text); }},
        {"setValue empty", [](KeyedRow& row, const std::string&) { row.setValue(KeyedRow::kKey, ""); }},
        {"setValue in place",
         [](KeyedRow& row, const std::string& text) { row.setValue(KeyedRow::kKey, text.substr(0, 5)); }},
        {"setReplacingValue",
         [](KeyedRow& row, const std::string& text) {
             row.setReplacingValue(KeyedRow::kKey, text, '.', '^');
         }},
        {"setJoinedValue",
         [](KeyedRow& row, const std::string& text) { row.setJoinedValue(KeyedRow::kKey, text, ' ', "9"); }},
        {"setValueSameAs", [](KeyedRow& row, const std::string&) { row.setValueSameAs(KeyedRow::kKey, 0); }},
        {"setValueSameAs of an empty column",
         [](KeyedRow& row, const std::string&) { row.setValueSameAs(KeyedRow::kKey, 3); }},
        {"setValueFrom its own text",
         [](KeyedRow& row, const std::string&) { row.setValueFrom(KeyedRow::kKey, row.getValue(0), 0); }},
        {"beginText and endText in place",
         [](KeyedRow& row, const std::string&) {
             char* room = row.beginText(KeyedRow::kKey, 3);
             room[0] = 'x';
             row.endText(KeyedRow::kKey, room, 1);
         }},
        {"beginText and endText, a longer text",
         [](KeyedRow& row, const std::string& text) {
             const std::string longer = text + text;
             char* room = row.beginText(KeyedRow::kKey, longer.size());
             longer.copy(room, longer.size());
             row.endText(KeyedRow::kKey, room, longer.size());
         }},
        {"copyValues",
         [](KeyedRow& row, const std::string&) {
             KeyedRow other;
             other.setValue(KeyedRow::kKey, "copied");
             row.copyValues(other);
         }},
        {"copyValues of another width",
         [](KeyedRow& row, const std::string&) {
             KeyedRow other(2);
             other.setValue(KeyedRow::kKey, "narrow");
             row.copyValues(other);
         }},
        {"copyValues of a row keeping no hash",
         [](KeyedRow& row, const std::string&) {
             Row other;
             other.setValue(KeyedRow::kKey, "unkeyed");
             KeyedRow wide(3);
             wide.copyValues(other);
             row.copyValues(wide);
         }},
        {"the other columns",
         [](KeyedRow& row, const std::string& text) {
             row.setValue(2, text);
             row.setValueSameAs(3, KeyedRow::kKey);
             row.setValue(4, "hidden");
         }},
    };
    for (const bool shared : {false, true}) {
        for (const Case& c : cases) {
            KeyedRow row;
            row.setValue(0, "the first column");
            row.setValue(KeyedRow::kKey, uid);
            ASSERT_TRUE(keyHashIsTheTexts(row));
            // A write into a row that shares its store with a copy leaves the copy's hash as it was.
            KeyedRow copy;
            if (shared)
                copy.copyValues(row);
            c.write(row, uid);
            EXPECT_TRUE(keyHashIsTheTexts(row)) << c.name << (shared ? ", shared" : "");
            if (shared) {
                EXPECT_EQ(copy.getValue(KeyedRow::kKey), uid) << c.name;
                EXPECT_TRUE(keyHashIsTheTexts(copy)) << c.name;
            }
        }
    }
}

// Every way a row comes by a store, shares it, makes it its own again, moves or outgrows its key's
// text keeps the place of that text right on both rows: a lookup that reads the text there reads
// the column's text, and where the store cannot give a place (a text past the first block, one
// made at its first read) the row keeps none and reads the text as before.
TEST(TreeItem, ARowKnowsWhereItsKeyTextIs) {
    const std::string uid = "1.2.392.200036.9116.2.6.1.48.1234";
    struct Case {
        const char* name;
        void (*step)(KeyedRow& row, KeyedRow& other);
        bool rowKeeps;
        bool otherKeeps;
    };
    const Case cases[] = {
        {"each made its own", [](KeyedRow&, KeyedRow&) {}, true, true},
        {"the other copied the row", [](KeyedRow& row, KeyedRow& other) { other.copyValues(row); }, true,
         true},
        {"copied, then the row's key written longer",
         [](KeyedRow& row, KeyedRow& other) {
             other.copyValues(row);
             row.setValue(KeyedRow::kKey, std::string(row.getValue(KeyedRow::kKey)) + ".99");
         },
         true, true},
        {"copied, then another column of the row written",
         [](KeyedRow& row, KeyedRow& other) {
             other.copyValues(row);
             row.setValue(2, "own");
         },
         true, true},
        {"copied, then the row's hidden column written",
         [](KeyedRow& row, KeyedRow& other) {
             other.copyValues(row);
             row.setValue(4, "hidden");
         },
         true, true},
        {"copied, then a column of the row made at its first read",
         [](KeyedRow& row, KeyedRow& other) {
             other.copyValues(row);
             row.deferValue(3);
         },
         true, true},
        // A text written over by a longer one leaves its room behind: the row's own copy packs
        // the texts anew, and the key's text, after that room, moves.
        {"a rewritten row copied, then its texts made its own",
         [](KeyedRow& row, KeyedRow& other) {
             row.setValue(0, std::string(40, 'r'));
             other.copyValues(row);
             const std::uint16_t before = row.keyPlace();
             row.ownTexts();
             EXPECT_NE(row.keyPlace(), before) << "the copy was not packed";
         },
         true, true},
        {"copied, then the row's key begun and ended in place",
         [](KeyedRow& row, KeyedRow& other) {
             other.copyValues(row);
             char* room = row.beginText(KeyedRow::kKey, 3);
             std::memcpy(room, "abc", 3);
             row.endText(KeyedRow::kKey, room, 3);
         },
         true, true},
        {"the row's key emptied", [](KeyedRow& row, KeyedRow&) { row.setValue(KeyedRow::kKey, ""); }, true,
         true},
        {"the row's key the same as another column",
         [](KeyedRow& row, KeyedRow&) { row.setValueSameAs(KeyedRow::kKey, 0); }, true, true},
        {"the row's key made at its first read",
         [](KeyedRow& row, KeyedRow&) { row.deferValue(KeyedRow::kKey); }, false, true},
        {"the row's key past the first block",
         [](KeyedRow& row, KeyedRow&) { row.setValue(KeyedRow::kKey, std::string(10000, 'k')); }, false,
         true},
        {"the row's key begun and ended past the first block",
         [](KeyedRow& row, KeyedRow&) {
             char* room = row.beginText(KeyedRow::kKey, 10000);
             std::memset(room, 'b', 10000);
             row.endText(KeyedRow::kKey, room, 10000);
         },
         false, true},
        {"another text of the row past the first block",
         [](KeyedRow& row, KeyedRow&) { row.setValue(2, std::string(10000, 'x')); }, true, true},
        {"the row copied the other's key past the first block",
         [](KeyedRow& row, KeyedRow& other) {
             other.setJoinedValue(KeyedRow::kKey, std::string(6000, 'a'), ' ', std::string(6000, 'b'));
             row.copyValues(other);
         },
         false, false},
        {"the row copied a narrower keyed row",
         [](KeyedRow& row, KeyedRow&) {
             KeyedRow narrow(2);
             narrow.setValue(KeyedRow::kKey, "narrow");
             row.copyValues(narrow);
         },
         true, true},
        {"the row copied a row keeping no key",
         [](KeyedRow& row, KeyedRow&) {
             Row plain;
             plain.setValue(KeyedRow::kKey, "unkeyed");
             row.copyValues(plain);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = std::make_unique<KeyedRow>();
        auto other = std::make_unique<KeyedRow>();
        row->setValue(0, "the row's first column");
        row->setValue(KeyedRow::kKey, uid);
        other->setValue(0, "the other's first column");
        other->setValue(KeyedRow::kKey, uid + ".7");
        c.step(*row, *other);
        EXPECT_EQ(row->keyPlace() != 0, c.rowKeeps);
        EXPECT_EQ(other->keyPlace() != 0, c.otherKeeps);
        EXPECT_TRUE(row->keyPlaceIsRight());
        EXPECT_TRUE(other->keyPlaceIsRight());
        // The survivor of a shared store still reads its key where it keeps it.
        row.reset();
        EXPECT_TRUE(other->keyPlaceIsRight());
    }
}

// A text begun in the room of the key's text and never ended changed those bytes: the row keeps
// no hash of them, rather than the hash of the text they replaced.
TEST(TreeItem, KeyHashOfATextBegunAndNotEndedIsNone) {
    KeyedRow row;
    row.setValue(KeyedRow::kKey, "1.2.3.4");
    char* room = row.beginText(KeyedRow::kKey, 7);
    room[0] = '9';
    EXPECT_EQ(row.getKeyHash(), 0u);
    row.setValue(2, "another column");
    EXPECT_EQ(row.getKeyHash(), 0u);
    Row plain;
    plain.setValue(KeyedRow::kKey, "1.2.3.4");
    EXPECT_EQ(plain.getKeyHash(), 0u);
}

/// A row that tells whether it holds its store alone, which lets its deletion free the store
/// without reading it.
class SoleRow : public BranchTreeItem {
public:
    SoleRow() : BranchTreeItem(4, 1, 1) {}
    explicit SoleRow(unsigned columns) : BranchTreeItem(columns) {}
    int getKind() const override { return kRecordLog; }
    bool holdsAlone() const { return storeAloneMark() != 0; }
    /// A row that says it holds its store alone must: no other holder, the store's own mark.
    ::testing::AssertionResult markIsRight() const {
        if (storeAloneMark() == 0)
            return ::testing::AssertionSuccess();
        if (texts() == nullptr || texts()->isShared() || texts()->aloneMark() != storeAloneMark())
            return ::testing::AssertionFailure() << "holds alone a store it shares or never made";
        return ::testing::AssertionSuccess();
    }
};

// Every way a row comes by a store, shares it or makes it its own again keeps the mark right;
// and whichever holder goes first, the other keeps its texts while new rows take the freed memory.
TEST(TreeItem, ARowKnowsWhenItHoldsItsStoreAlone) {
    struct Case {
        const char* name;
        void (*step)(SoleRow& row, SoleRow& other);
        bool rowAlone;
        bool otherAlone;
    };
    const Case cases[] = {
        {"each made its own", [](SoleRow&, SoleRow&) {}, true, true},
        {"the other copied the row", [](SoleRow& row, SoleRow& other) { other.copyValues(row); }, false,
         false},
        {"the row copied the other", [](SoleRow& row, SoleRow& other) { row.copyValues(other); }, false,
         false},
        {"the row copied itself", [](SoleRow& row, SoleRow&) { row.copyValues(row); }, true, true},
        {"the row copied a narrower row",
         [](SoleRow& row, SoleRow&) {
             SoleRow narrow(3);
             narrow.setValue(0, "narrow");
             row.copyValues(narrow);
         },
         true, true},
        {"copied, then the row written",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             row.setValue(2, "own");
         },
         true, false},
        {"copied, then the row's text begun",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             char* room = row.beginText(2, 4);
             std::memcpy(room, "made", 4);
             row.endText(2, room, 4);
         },
         true, false},
        {"copied, then a column of the row the same as another",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             row.setValueSameAs(3, 0);
         },
         true, false},
        {"copied, then a column of the row made at its first read",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             row.deferValue(3);
         },
         true, false},
        {"copied, then the row's texts made its own",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             row.ownTexts();
         },
         true, false},
        {"copied, then the other joined a text",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             other.setJoinedValue(2, "a", ' ', "b");
         },
         false, true},
        {"copied, then the other replaced a text",
         [](SoleRow& row, SoleRow& other) {
             row.copyValues(other);
             other.setReplacingValue(2, "a^b", '^', ' ');
         },
         false, true},
        // A store that outgrew its first block goes as a shared one does, its further blocks
        // with it: a pool of such stores would otherwise keep them.
        {"a text of the row outgrew the first block",
         [](SoleRow& row, SoleRow&) { row.setValue(2, std::string(10000, 'x')); }, false, true},
        {"a text begun in the row outgrew the first block",
         [](SoleRow& row, SoleRow&) {
             char* room = row.beginText(2, 10000);
             std::memset(room, 'y', 10000);
             row.endText(2, room, 10000);
         },
         false, true},
        {"copied, then a joined text of the row outgrew the first block",
         [](SoleRow& row, SoleRow& other) {
             other.copyValues(row);
             row.setJoinedValue(2, std::string(6000, 'a'), ' ', std::string(6000, 'b'));
         },
         false, false},
        {"a replaced text of the row outgrew the first block",
         [](SoleRow& row, SoleRow&) { row.setReplacingValue(2, std::string(10000, '^'), '^', ' '); }, false,
         true},
        {"copied from the row on two threads at once",
         [](SoleRow& row, SoleRow& other) {
             SoleRow first;
             std::thread copier([&row] {
                 SoleRow second;
                 second.copyValues(row);
             });
             first.copyValues(row);
             copier.join();
             other.copyValues(row);
         },
         false, false},
    };
    for (const bool rowFirst : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rowFirst ? ", the row deleted first" : ", the other first"));
            auto row = std::make_unique<SoleRow>();
            auto other = std::make_unique<SoleRow>();
            row->setValue(0, "the row's first column");
            other->setValue(0, "the other's first column");
            c.step(*row, *other);
            EXPECT_EQ(row->holdsAlone(), c.rowAlone);
            EXPECT_EQ(other->holdsAlone(), c.otherAlone);
            EXPECT_TRUE(row->markIsRight());
            EXPECT_TRUE(other->markIsRight());
            const std::string kept(std::string((rowFirst ? *other : *row).getValue(0)));
            (rowFirst ? row : other).reset();
            std::vector<std::unique_ptr<SoleRow>> later(8);
            for (auto& made : later) {
                made = std::make_unique<SoleRow>();
                made->setValue(0, "a later row");
            }
            const SoleRow& survivor = rowFirst ? *other : *row;
            EXPECT_EQ(survivor.getValue(0), kept);
            EXPECT_TRUE(survivor.markIsRight());
        }
    }
}

TEST(BranchTreeItem, ChildrenAreOwnedUnlessKeptOrBorrowed) {
    int deleted = 0;
    {
        Row parent;
        parent.addChild(new Row(&deleted));
        parent.insertChild(0, new Row(&deleted));
        parent.insertChild(2, new Row(&deleted));
        EXPECT_EQ(parent.getChildCount(), 3u);
        EXPECT_EQ(parent.getChild(3), nullptr);
        std::vector<TreeItem*> kept = {parent.getChild(0), parent.getChild(1), parent.getChild(2)};
        parent.clearChildren(true);
        EXPECT_EQ(parent.getChildCount(), 0u);
        EXPECT_EQ(deleted, 0);
        for (TreeItem* child : kept)
            delete child;
        EXPECT_EQ(deleted, 3);
        parent.addChild(new Row(&deleted));
        parent.clearChildren(false);
        EXPECT_EQ(deleted, 4);
        parent.addChild(new Row(&deleted));
    }
    EXPECT_EQ(deleted, 5);
    Row borrowed;
    Row kept(&deleted);
    borrowed.setBorrowingChildren(true);
    borrowed.addChild(&kept);
    borrowed.clearChildren(false);
    EXPECT_EQ(deleted, 5);
}

} // namespace tree_item_test
