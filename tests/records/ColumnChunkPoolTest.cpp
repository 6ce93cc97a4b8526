// Column chunks of list records come back from the pool empty, keep only short texts' room,
// travel between threads, and are shared by a record and its copies until one of them writes.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "records/columns/ColumnChunkPool.h"
#include "records/study/StudyInfo.h"

namespace {

bool allEmpty(const ColumnChunk& chunk) {
    for (const std::string& text : chunk.texts)
        if (!text.empty())
            return false;
    return true;
}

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

TEST(ColumnChunkPoolTest, ReusedChunksAreEmptyAndKeepOnlyShortRoom) {
    ColumnChunk* chunk = ColumnChunkPool::take();
    ASSERT_TRUE(allEmpty(*chunk));
    chunk->texts[0] = "1.2.392.200036.9116.2.5.1.37"; // past the string's own room
    chunk->texts[1] = std::string(5000, 'x');
    chunk->texts[ColumnChunk::kWidth - 1] = "short";
    chunk->written = 0x8003;
    const std::size_t uidRoom = chunk->texts[0].capacity();
    ColumnChunkPool::release(chunk);

    ColumnChunk* again = ColumnChunkPool::take();
    EXPECT_EQ(again, chunk) << "the chunk waits for the next record";
    EXPECT_TRUE(allEmpty(*again));
    EXPECT_EQ(again->written, 0);
    EXPECT_FALSE(again->isShared());
    EXPECT_EQ(again->texts[0].capacity(), uidRoom) << "a UID's room is kept for the next one";
    EXPECT_LE(again->texts[1].capacity(), ColumnChunkPool::kMaxKeptText)
        << "a long text's room is given back";
    ColumnChunkPool::release(again);
}

TEST(ColumnChunkPoolTest, AChunkReturnsOnlyWithItsLastSharer) {
    ColumnChunk* chunk = ColumnChunkPool::take();
    chunk->texts[3] = "kept";
    chunk->written = 1u << 3;
    ColumnChunkPool::share(chunk);
    EXPECT_TRUE(chunk->isShared());
    ColumnChunkPool::release(chunk);
    EXPECT_FALSE(chunk->isShared());
    EXPECT_EQ(chunk->texts[3], "kept") << "the other sharer still reads it";
    ColumnChunkPool::release(chunk);
}

TEST(ColumnChunkPoolTest, RecordsOfAnEarlierSearchLeaveNothingBehind) {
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

TEST(ColumnChunkPoolTest, RecordsMayEndOnAnotherThread) {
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

TEST(ColumnChunkPoolTest, ACopyAndItsOriginalWriteOnlyTheirOwnColumns) {
    // Each side writes a column of another chunk than the other, and one column both share.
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

TEST(ColumnChunkPoolTest, AnEmptyTextEmptiesASharedColumnOnlyWhereItIsWritten) {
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

TEST(ColumnChunkPoolTest, AColumnSetFromASharedTextOfItsOwnRecord) {
    // The source text lies in the chunk the write makes private.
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

TEST(ColumnChunkPoolTest, CopiesEndOnOtherThreadsThanTheirOriginals) {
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
