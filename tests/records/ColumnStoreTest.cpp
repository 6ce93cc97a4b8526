// The column texts of list records stay where they are while the record lives, may be written
// from the record's own texts, travel between threads, and are shared by a record and its copies
// until one of them writes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "records/columns/ColumnStore.h"
#include "records/study/StudyInfo.h"

namespace {

/// A study with every column set to a text naming the column and the tag.
std::unique_ptr<StudyInfo> filledStudy(const std::string& tag) {
    auto study = std::make_unique<StudyInfo>(kSourceImageServer);
    for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c)
        study->setValue(static_cast<int>(c), tag + " column " + std::to_string(c));
    return study;
}

void expectColumns(const StudyInfo& study, const std::string& tag, int except = -1) {
    for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c) {
        if (static_cast<int>(c) != except) {
            ASSERT_EQ(study.getValue(static_cast<int>(c)), tag + " column " + std::to_string(c)) << c;
        }
    }
}

} // namespace

TEST(ColumnStoreTest, TextsStayWhereTheyAreUntilTheirColumnIsWritten) {
    // Enough long texts to fill several blocks; every view taken on the way must still hold.
    constexpr unsigned kColumns = 141;
    ColumnStore* store = ColumnStore::create(kColumns, 0);
    std::vector<ColumnText> views;
    std::vector<std::string> expected;
    for (unsigned c = 0; c < kColumns; ++c) {
        expected.push_back(std::string(c * 7 % 90, static_cast<char>('a' + c % 26)) + std::to_string(c));
        store->write(c, expected.back());
        views.push_back(store->text(c));
    }
    EXPECT_GT(store->usedBytes(), 4096u) << "the texts went past the first block";
    for (unsigned c = 0; c < kColumns; ++c) {
        ASSERT_EQ(views[c], expected[c]) << c;
        ASSERT_EQ(views[c].data(), store->text(c).data()) << c;
        ASSERT_EQ(views[c].c_str()[views[c].size()], '\0') << c;
    }
    // A shorter text takes the place of the former one; a longer one goes elsewhere. Either way
    // the other columns stay put.
    const char* before = store->text(5).data();
    store->write(5, "x");
    EXPECT_EQ(store->text(5).data(), before);
    EXPECT_STREQ(store->text(5).c_str(), "x");
    store->write(6, std::string(500, 'y'));
    EXPECT_EQ(store->text(6), std::string(500, 'y'));
    for (unsigned c = 7; c < kColumns; ++c)
        ASSERT_EQ(views[c].data(), store->text(c).data()) << c;
    ColumnStore::release(store);
}

// Texts made where they are kept and texts written, one after the other over several blocks:
// each is found where it was put, whichever way it came.
TEST(ColumnStoreTest, TextsMadeWhereKeptAndWrittenShareTheBlocks) {
    constexpr unsigned kColumns = 141;
    ColumnStore* store = ColumnStore::create(kColumns, 0);
    std::vector<std::string> expected;
    for (unsigned c = 0; c < kColumns; ++c) {
        expected.push_back(std::string(c * 11 % 200, static_cast<char>('A' + c % 26)) + std::to_string(c));
        if (c % 2 == 0) {
            store->write(c, expected.back());
            continue;
        }
        char* at = store->beginText(c, expected.back().size() + c % 3);
        std::memcpy(at, expected.back().data(), expected.back().size());
        store->endText(c, at, expected.back().size());
    }
    EXPECT_GT(store->usedBytes(), 3 * 4096u) << "the texts went past several blocks";
    for (unsigned c = 0; c < kColumns; ++c) {
        ASSERT_EQ(store->text(c), expected[c]) << c;
        ASSERT_EQ(store->text(c).c_str()[expected[c].size()], '\0') << c;
    }
    ColumnStore::release(store);
}

TEST(ColumnStoreTest, AColumnWrittenFromTextsOfTheSameStore) {
    const struct {
        const char* what;
        std::function<void(ColumnStore&)> write;
        std::string expected;
    } cases[] = {
        {"its own tail, in place", [](ColumnStore& s) { s.write(1, s.text(1).substr(6)); }, "column one"},
        {"its own text, twice over", [](ColumnStore& s) { s.writeJoined(1, s.text(1), '|', s.text(1)); },
         "first column one|first column one"},
        {"another column, longer", [](ColumnStore& s) { s.write(1, s.text(2)); },
         "a much longer second column text"},
        {"another column joined with its own, shorter",
         [](ColumnStore& s) { s.writeJoined(1, s.text(1).substr(0, 5), ' ', s.text(2).substr(0, 1)); },
         "first a"},
        {"emptied", [](ColumnStore& s) { s.write(1, ""); }, ""},
        {"its own tail, carets for blanks",
         [](ColumnStore& s) { s.writeReplacing(1, s.text(1).substr(6), ' ', '^'); }, "column^one"},
        {"another column, longer, changed", [](ColumnStore& s) { s.writeReplacing(1, s.text(2), 'o', '0'); },
         "a much l0nger sec0nd c0lumn text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColumnStore* store = ColumnStore::create(4, 0);
        store->write(1, "first column one");
        store->write(2, "a much longer second column text");
        c.write(*store);
        EXPECT_EQ(store->text(1), c.expected);
        EXPECT_EQ(store->text(1).c_str()[store->text(1).size()], '\0');
        EXPECT_EQ(store->text(2), "a much longer second column text");
        ColumnStore::release(store);
    }
}

TEST(ColumnStoreTest, AColumnWrittenOverAndOverLeavesLittleBehind) {
    // A status column that grows, shrinks and empties again and again must not pile up the
    // texts it replaced; nor must a text far beyond the first block fail.
    ColumnStore* store = ColumnStore::create(3, 0);
    for (int i = 0; i < 20000; ++i)
        store->write(1, i % 3 == 2 ? std::string() : std::string(static_cast<std::size_t>(i % 200), 's'));
    EXPECT_LT(store->usedBytes(), 2048u);
    const std::string large(3u << 20, 'L');
    store->write(2, large);
    EXPECT_EQ(store->text(2), large);
    EXPECT_EQ(store->text(1), std::string(19999 % 200, 's'));
    ColumnStore::release(store);
}

TEST(ColumnStoreTest, APrivateCopyHoldsTheSameTextsPacked) {
    ColumnStore* store = ColumnStore::create(8, 0);
    for (unsigned c = 0; c < 8; c += 2)
        store->write(c, std::string(40, static_cast<char>('0' + c)));
    store->write(4, "short"); // leaves room behind
    store->share();
    EXPECT_TRUE(store->isShared());
    ColumnStore* copy = store->privateCopy();
    EXPECT_FALSE(copy->isShared());
    for (unsigned c = 0; c < 8; ++c)
        EXPECT_EQ(copy->text(c), store->text(c)) << c;
    EXPECT_LT(copy->usedBytes(), store->usedBytes());
    ColumnStore::release(store);
    EXPECT_FALSE(store->isShared()) << "one holder is left";
    ColumnStore::release(store);
    ColumnStore::release(copy);
}

TEST(ColumnStoreTest, APrivateCopyOfAFullBlockIsItsBytes) {
    // Texts written once each, one rewritten into its room, one viewed by another column.
    ColumnStore* store = ColumnStore::create(6, 0);
    for (unsigned c = 0; c < 5; ++c)
        store->write(c, std::string(30, static_cast<char>('a' + c)));
    store->write(2, std::string(28, 'z'));
    store->writeSameAs(5, 1);
    store->share();
    ColumnStore* copy = store->privateCopy();
    EXPECT_FALSE(copy->isShared());
    for (unsigned c = 0; c < 6; ++c)
        EXPECT_EQ(copy->text(c), store->text(c)) << c;
    EXPECT_NE(copy->text(0).data(), store->text(0).data()) << "texts of its own";
    EXPECT_EQ(copy->text(5).data(), copy->text(1).data()) << "the view stays one text";
    EXPECT_EQ(copy->usedBytes(), store->usedBytes());
    // The copy writes as any store does, the original keeps its texts.
    copy->write(5, "own");
    copy->write(3, std::string(200, 'n'));
    copy->write(0, "x");
    EXPECT_EQ(copy->text(5), "own");
    EXPECT_EQ(copy->text(1), std::string(30, 'b'));
    EXPECT_EQ(copy->text(3), std::string(200, 'n'));
    EXPECT_EQ(copy->text(0), "x");
    for (unsigned c = 0; c < 5; ++c)
        EXPECT_EQ(store->text(c), std::string(c == 2 ? 28 : 30, static_cast<char>(c == 2 ? 'z' : 'a' + c)))
            << c;
    EXPECT_EQ(store->text(5), store->text(1));
    ColumnStore::release(copy);
    ColumnStore::release(store);
    ColumnStore::release(store);
}

TEST(ColumnStoreTest, RecordsOfAnEarlierSearchLeaveNothingBehind) {
    std::vector<std::unique_ptr<StudyInfo>> first;
    for (int i = 0; i < 300; ++i)
        first.push_back(filledStudy("former"));
    first.clear();
    for (int i = 0; i < 300; ++i) {
        const StudyInfo next(kSourceLocalDatabase);
        for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c)
            ASSERT_EQ(next.getValue(static_cast<int>(c)), "") << "record " << i << " column " << c;
    }
}

// Records that held their stores alone free them unread; the next records take them again,
// with the blocks texts past the first one took freed on the way, and see only their own texts.
TEST(ColumnStoreTest, StoresOfDeletedRecordsServeTheNextRecordsEmpty) {
    for (const std::size_t length : {std::size_t{10}, std::size_t{6000}}) {
        SCOPED_TRACE(length);
        std::vector<std::unique_ptr<StudyInfo>> former;
        for (int i = 0; i < 200; ++i) {
            former.push_back(filledStudy("former"));
            former.back()->setValue(7, std::string(length, 'L'));
        }
        former.clear();
        for (int i = 0; i < 200; ++i) {
            StudyInfo next(kSourceLocalDatabase);
            next.setValue(3, "next");
            for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c)
                ASSERT_EQ(next.getValue(static_cast<int>(c)), c == 3 ? "next" : "") << i << " " << c;
        }
    }
}

// Every store starts on a cache line, new or kept from an earlier one, copied packed or whole.
TEST(ColumnStoreTest, StoresStartOnACacheLine) {
    constexpr std::uintptr_t kCacheLine = 64;
    const auto onALine = [](const ColumnStore* store) {
        return reinterpret_cast<std::uintptr_t>(store) % kCacheLine == 0;
    };
    for (int round = 0; round < 2; ++round) {
        std::vector<ColumnStore*> stores;
        for (std::size_t bytes = 0; bytes < 3000; bytes += 150) {
            ColumnStore* store = ColumnStore::create(9 + static_cast<unsigned>(bytes % 7), bytes);
            store->write(1, std::string(bytes / 4, 'x'));
            stores.push_back(store);
            stores.push_back(store->privateCopy());
        }
        for (ColumnStore* store : stores) {
            EXPECT_TRUE(onALine(store)) << "round " << round;
            ColumnStore::release(store);
        }
    }
}

TEST(ColumnStoreTest, RecordsMayEndOnAnotherThread) {
    std::vector<std::unique_ptr<StudyInfo>> made;
    std::thread maker([&made] {
        for (int i = 0; i < 50; ++i) {
            made.push_back(std::make_unique<StudyInfo>(kSourceLocalDatabase));
            made.back()->setValue(StudyColumn::StudyIuid, "1.2.392." + std::to_string(i) + ".0000000000000");
        }
    });
    maker.join(); // the maker's pool is gone with its thread; its records live on
    EXPECT_EQ(made[49]->getValue(StudyColumn::StudyIuid), "1.2.392.49.0000000000000");
    std::thread ender([&made] { made.clear(); });
    ender.join();
    EXPECT_TRUE(made.empty());
}

TEST(ColumnStoreTest, ACopyAndItsOriginalWriteOnlyTheirOwnColumns) {
    // Each side writes a first, a middle or the last column while the other reads them all.
    const struct {
        const char* what;
        bool writeCopy;
        int column;
    } cases[] = {{"copy writes the first column", true, 0},
                 {"copy writes a middle column", true, 47},
                 {"copy writes the last column", true, StudyInfo::kColumnCount - 1},
                 {"original writes the first column", false, 0},
                 {"original writes the last column", false, StudyInfo::kColumnCount - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto original = filledStudy("a");
        std::unique_ptr<StudyInfo> copy(original->clone(false));
        StudyInfo& writer = c.writeCopy ? *copy : *original;
        StudyInfo& reader = c.writeCopy ? *original : *copy;
        writer.setValue(c.column, std::string("changed"));
        EXPECT_EQ(writer.getValue(c.column), "changed");
        expectColumns(writer, "a", c.column);
        expectColumns(reader, "a");
        writer.setValue(c.column, "");
        EXPECT_EQ(writer.getValue(c.column), "");
        expectColumns(reader, "a");
    }
}

TEST(ColumnStoreTest, AnEmptyTextEmptiesASharedColumnOnlyWhereItIsWritten) {
    // Writing an empty text over an empty column is skipped; over a full one, by every overload,
    // it must still empty the writer's column and leave the sharer's.
    const std::string empty;
    const std::function<void(StudyInfo&, int)> writes[] = {
        [&empty](StudyInfo& s, int column) { s.setValue(column, empty); },
        [](StudyInfo& s, int column) { s.setValue(column, std::string()); },
        [](StudyInfo& s, int column) { s.setValue(column, ""); },
        [](StudyInfo& s, int column) { s.setValue(column, std::string_view()); },
    };
    for (const auto& write : writes) {
        auto original = filledStudy("a");
        std::unique_ptr<StudyInfo> copy(original->clone(false));
        write(*copy, 47);
        write(*copy, 47);
        EXPECT_EQ(copy->getValue(47), "");
        expectColumns(*copy, "a", 47);
        expectColumns(*original, "a");
    }
}

TEST(ColumnStoreTest, AColumnSetFromASharedTextOfItsOwnRecord) {
    // The source text lies in the store the write makes private.
    auto original = filledStudy("a");
    std::unique_ptr<StudyInfo> copy(original->clone(false));
    copy->setValue(StudyColumn::ExamId, copy->getValue(StudyColumn::StudyIuid));
    copy->setValue(StudyColumn::AccessionNo, copy->getValue(StudyColumn::AccessionNo).c_str());
    EXPECT_EQ(copy->getValue(StudyColumn::ExamId), original->getValue(StudyColumn::StudyIuid));
    EXPECT_EQ(copy->getValue(StudyColumn::AccessionNo), original->getValue(StudyColumn::AccessionNo));
    expectColumns(*original, "a");
    original.reset();
    EXPECT_EQ(copy->getValue(StudyColumn::ExamId),
              "a column " + std::to_string(columnIndex(StudyColumn::StudyIuid)));
}

TEST(ColumnStoreTest, ASharedStoreOutlivesEachHolderButTheLast) {
    // Whichever of the two goes first, the other keeps its texts while new records take the
    // memory freed records leave; the last one frees the store for them.
    for (const bool originalFirst : {true, false}) {
        SCOPED_TRACE(originalFirst ? "original deleted first" : "copy deleted first");
        auto original = filledStudy("a");
        std::unique_ptr<StudyInfo> copy(original->clone(false));
        (originalFirst ? original : copy).reset();
        std::vector<std::unique_ptr<StudyInfo>> later;
        for (int i = 0; i < 50; ++i)
            later.push_back(filledStudy("b"));
        const StudyInfo& kept = originalFirst ? *copy : *original;
        expectColumns(kept, "a");
        (originalFirst ? copy : original).reset();
        later.push_back(filledStudy("c"));
        expectColumns(*later.back(), "c");
        expectColumns(*later.front(), "b");
    }
}

TEST(ColumnStoreTest, CopiesEndOnOtherThreadsThanTheirOriginals) {
    // Many copies of one record, written and dropped on four threads while the original lives.
    auto original = filledStudy("a");
    std::vector<std::unique_ptr<StudyInfo>> copies;
    for (int i = 0; i < 400; ++i)
        copies.emplace_back(original->clone(false));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&copies, t] {
            for (int i = t; i < 400; i += 4) {
                copies[i]->setValue(i % StudyInfo::kColumnCount, "thread " + std::to_string(t));
                copies[i].reset();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    expectColumns(*original, "a");
}

TEST(ColumnStoreTest, AColumnSameAsAnotherKeepsItsTextWhateverIsWrittenLater) {
    // Columns 1 and 2 view one text. A later write into either, shorter (which would take the
    // text's own room), longer or empty, changes that column alone; a copy holds both texts.
    const struct {
        const char* what;
        std::function<void(ColumnStore&)> write;
        const char* one;
        const char* two;
    } cases[] = {
        {"nothing", [](ColumnStore&) {}, "a received text", "a received text"},
        {"the source, shorter", [](ColumnStore& s) { s.write(1, "short"); }, "short", "a received text"},
        {"the source, longer", [](ColumnStore& s) { s.write(1, "a received text, longer now"); },
         "a received text, longer now", "a received text"},
        {"the source, emptied", [](ColumnStore& s) { s.write(1, ""); }, "", "a received text"},
        {"the viewer, shorter", [](ColumnStore& s) { s.write(2, "short"); }, "a received text", "short"},
        {"the viewer, emptied", [](ColumnStore& s) { s.write(2, ""); }, "a received text", ""},
        {"the viewer, joined", [](ColumnStore& s) { s.writeJoined(2, "a", ' ', "b"); }, "a received text",
         "a b"},
        {"the viewer, changed", [](ColumnStore& s) { s.writeReplacing(2, s.text(2), ' ', '^'); },
         "a received text", "a^received^text"},
        {"the source, made in place",
         [](ColumnStore& s) {
             char* room = s.beginText(1, 3);
             std::memcpy(room, "new", 3);
             s.endText(1, room, 3);
         },
         "new", "a received text"},
        {"the viewer, same as an empty column", [](ColumnStore& s) { s.writeSameAs(2, 3); },
         "a received text", ""},
        {"a third viewer, then the source", [](ColumnStore& s) { s.writeSameAs(3, 2), s.write(1, "x"); }, "x",
         "a received text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColumnStore* store = ColumnStore::create(4, 0);
        store->write(1, "a received text");
        store->writeSameAs(2, 1);
        EXPECT_EQ(store->text(2).data(), store->text(1).data()) << "one text, not a copy";
        c.write(*store);
        EXPECT_EQ(store->text(1), c.one);
        EXPECT_EQ(store->text(2), c.two);
        for (const unsigned column : {1u, 2u})
            EXPECT_EQ(store->text(column).c_str()[store->text(column).size()], '\0');
        ColumnStore* copy = store->privateCopy();
        EXPECT_EQ(copy->text(1), c.one);
        EXPECT_EQ(copy->text(2), c.two);
        ColumnStore::release(copy);
        ColumnStore::release(store);
    }
}

TEST(ColumnStoreTest, ATextMadeWhereItIsKept) {
    const auto make = [](ColumnStore& store, unsigned column, std::size_t room, std::string_view text) {
        char* at = store.beginText(column, room);
        std::memcpy(at, text.data(), text.size());
        store.endText(column, at, text.size());
    };
    ColumnStore* store = ColumnStore::create(3, 0);
    make(*store, 1, 24, "2020/01/02");
    EXPECT_EQ(store->text(1), "2020/01/02");
    EXPECT_EQ(store->text(1).c_str()[10], '\0');
    const std::size_t first = store->usedBytes();
    EXPECT_LT(first, 24u) << "a first text takes the room of its length, not of its bound";
    make(*store, 1, 4, "2020");
    EXPECT_EQ(store->text(1), "2020") << "a shorter one takes its place";
    make(*store, 1, 0, "");
    EXPECT_EQ(store->text(1), "");
    // A column made again and again with a bound above its room keeps little behind.
    for (int i = 0; i < 1000; ++i)
        make(*store, 2, 24, std::string(static_cast<std::size_t>(i % 20), 'd'));
    EXPECT_LT(store->usedBytes(), first + 128);
    EXPECT_EQ(store->text(2), std::string(999 % 20, 'd'));
    // Begun and not ended: a new room changes nothing.
    char* unused = store->beginText(0, 8);
    std::memcpy(unused, "dropped", 7);
    EXPECT_EQ(store->text(0), "");
    // Begun in its column's own room and left, then a new room for an empty column: the second
    // is a new text, the first column keeps what it had.
    char* left = store->beginText(1, 0);
    ASSERT_EQ(left, store->text(1).data()) << "the room of the present text";
    make(*store, 0, 12, "a new text");
    EXPECT_EQ(store->text(0), "a new text");
    EXPECT_EQ(store->text(1), "");
    // Past the first block's end.
    const std::string large(10000, 'L');
    make(*store, 0, large.size(), large);
    EXPECT_EQ(store->text(0), large);
    EXPECT_EQ(store->text(2), std::string(999 % 20, 'd'));
    ColumnStore::release(store);
}

TEST(ColumnStoreTest, ARecordMadeWhereItIsKeptSizesTheNextOnceNoted) {
    // Texts ended with endText leave the size of the next store to noteWritten; with it, the
    // next store holds as many texts in its first block, one after another.
    constexpr unsigned kColumns = 24;
    constexpr std::size_t kLength = 100;
    const auto nextHoldsTextsInOneBlock = [](bool noted) {
        ColumnStore* filled = ColumnStore::createLike(kColumns);
        for (unsigned c = 0; c < kColumns; ++c) {
            char* room = filled->beginText(c, kLength);
            std::memset(room, 'x', kLength);
            filled->endText(c, room, kLength);
        }
        if (noted)
            filled->noteWritten();
        ColumnStore::release(filled);
        ColumnStore* next = ColumnStore::createLike(kColumns);
        const std::string text(kLength, 'y');
        for (unsigned c = 0; c < kColumns; ++c)
            next->write(c, text);
        // One block: every text the same step after the one before (a further block lies
        // elsewhere).
        const std::ptrdiff_t step = next->text(1).data() - next->text(0).data();
        bool together = step > 0 && step < static_cast<std::ptrdiff_t>(2 * kLength);
        for (unsigned c = 1; c < kColumns; ++c)
            together = together && next->text(c).data() - next->text(c - 1).data() == step;
        ColumnStore::release(next);
        return together;
    };
    // Each on a thread of its own: the size a store is made like is the thread's.
    for (const bool noted : {false, true}) {
        bool together = !noted;
        std::thread([&] { together = nextHoldsTextsInOneBlock(noted); }).join();
        EXPECT_EQ(together, noted) << (noted ? "noted" : "not noted");
    }
}

TEST(ColumnStoreTest, ATextMadeOrViewedInASharedRecordLeavesItsCopyAlone) {
    constexpr int kColumn = 47;
    const std::function<void(StudyInfo&)> writes[] = {
        [](StudyInfo& s) {
            char* room = s.beginText(kColumn, 4);
            std::memcpy(room, "made", 4);
            s.endText(kColumn, room, 4);
        },
        [](StudyInfo& s) { s.setValueSameAs(kColumn, 1); },
    };
    for (const auto& write : writes) {
        auto original = filledStudy("a");
        std::unique_ptr<StudyInfo> copy(original->clone(false));
        write(*copy);
        EXPECT_TRUE(copy->getValue(kColumn) == "made" || copy->getValue(kColumn) == copy->getValue(1));
        expectColumns(*copy, "a", kColumn);
        expectColumns(*original, "a");
    }
}
