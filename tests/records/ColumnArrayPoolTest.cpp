// Column arrays of list records come back from the pool empty, keep only short texts' room,
// and travel between threads.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "records/ColumnArrayPool.h"
#include "records/StudyInfo.h"

namespace {

constexpr unsigned kWidth = 37; // a width no record type uses, so other tests' arrays never mix in

bool allEmpty(const std::string* columns, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (!columns[i].empty())
            return false;
    return true;
}

} // namespace

TEST(ColumnArrayPoolTest, ReusedArraysAreEmptyAndKeepOnlyShortRoom) {
    std::string* columns = ColumnArrayPool::take(kWidth);
    ASSERT_TRUE(allEmpty(columns, kWidth));
    columns[0] = "1.2.392.200036.9116.2.5.1.37"; // past the string's own room
    columns[1] = std::string(5000, 'x');
    columns[kWidth - 1] = "short";
    const std::size_t uidRoom = columns[0].capacity();
    ColumnArrayPool::give(columns, kWidth);

    std::string* again = ColumnArrayPool::take(kWidth);
    EXPECT_EQ(again, columns) << "the array waits for the next record of its width";
    EXPECT_TRUE(allEmpty(again, kWidth));
    EXPECT_EQ(again[0].capacity(), uidRoom) << "a UID's room is kept for the next one";
    EXPECT_LE(again[1].capacity(), ColumnArrayPool::kMaxKeptText) << "a long text's room is given back";
    ColumnArrayPool::give(again, kWidth);
}

TEST(ColumnArrayPoolTest, RecordsOfAnEarlierSearchLeaveNothingBehind) {
    std::vector<std::unique_ptr<StudyInfo>> first;
    for (int i = 0; i < 300; ++i) {
        first.push_back(std::make_unique<StudyInfo>(kSourceLocalDatabase));
        for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c)
            first.back()->setValue(static_cast<int>(c), "value " + std::to_string(c) + " of a former study");
    }
    first.clear();
    for (int i = 0; i < 300; ++i) {
        const StudyInfo next(kSourceLocalDatabase);
        for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c)
            ASSERT_EQ(next.getValue(static_cast<int>(c)), "") << "record " << i << " column " << c;
    }
}

TEST(ColumnArrayPoolTest, RecordsMayEndOnAnotherThread) {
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
