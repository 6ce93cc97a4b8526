/*
 * Tests a study record together with its list-column table, its series and images, and the studies
 * merged into it. The cases write texts by column number and read them back plainly, masked,
 * compared, cleared or from a copy. Records copied from one another can share their stored texts,
 * so many cases write on one side and check that the other still reads as before, above all for
 * the server-side study UID. The last concern is memory: records must start on an aligned address,
 * and freed blocks must be used again in address order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace {

// Image UIDs are the series UID, a dot and an index from 0: "1.2" with two images gives "1.2.0"
// and "1.2.1", the texts the lookup tests search for. With images at 0 the series is still added,
// which the tests of empty series rely on.
SeriesInfo* addSeries(StudyInfo& study, const std::string& uid, const std::string& number, int images) {
    auto* series = new SeriesInfo(&study, false);
    series->setValue(0, uid);
    series->setValue(1, number);
    for (int i = 0; i < images; ++i) {
        auto* image = new ImageInfo(&study, false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid, uid + "." + std::to_string(i));
        series->addImage(image);
    }
    study.addChild(series);
    return series;
}

TEST(StudyColumnTable, HoldsTheKeyedRowsAndTheEndRow) {
    const ListColumn* table = StudyInfo::getColumnTable();
    // Both calls must give the same address: the table is one shared object, so a title changed
    // through one caller is seen by the others.
    EXPECT_EQ(table, StudyInfo::getColumnTable());
    int keyed = 0, withColumn = 0, offeredBy2 = 0, offeredBy18 = 0;
    std::set<std::string> keys;
    // The walk ends at the row whose key is null, not at a fixed count, so a row added to the
    // table is counted here and changes the totals below.
    for (const ListColumn* row = table; row->key; ++row) {
        ++keyed;
        keys.insert(row->key);
        if (row->column >= 0)
            ++withColumn;
        if (row->column >= 0 && (row->modes & 2))
            ++offeredBy2;
        // The mask 18 is 16 + 2, so a row counts if it has either bit. The rows counted for 2 are
        // therefore among these, and the expected 68 against 61 means that seven rows carry bit 16
        // without bit 2.
        if (row->column >= 0 && (row->modes & 18))
            ++offeredBy18;
    }
    EXPECT_EQ(keyed, 101);
    // The set folds equal keys together, so a size equal to the number of rows proves that no key
    // occurs twice.
    EXPECT_EQ(keys.size(), 101u);
    EXPECT_EQ(withColumn, 97);
    EXPECT_EQ(offeredBy2, 61);
    EXPECT_EQ(offeredBy18, 68);
    // With 101 keyed rows at indexes 0 to 100, the end row is index 101. Its column is 0, which is
    // also a valid column number, so a loop has to test the key to find the end.
    EXPECT_EQ(table[101].key, nullptr);
    EXPECT_EQ(table[101].column, 0);
    // 101 keyed rows less 97 with a column leaves four, and these are the first four. A caller
    // must check for -1 before it uses the column of a row as an index.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table[i].column, -1);
        EXPECT_EQ(table[i].width, 20);
        EXPECT_TRUE(table[i].title.empty());
    }
    const ListColumn* datetime = findListColumn(table, "STUDY_DATETIME");
    ASSERT_NE(datetime, nullptr);
    EXPECT_EQ(datetime->column, 119);
    EXPECT_STREQ(datetime->dicomTags, "00080020DA,00080030TM");
    EXPECT_EQ(findListColumn(table, "RESERVE3")->title, "RESERVE3");
    EXPECT_TRUE(findListColumn(table, "COMMENT7")->flag);
    EXPECT_EQ(findListColumn(table, "ACCESSION_NUM")->compareType, kCompareInteger);
}

TEST(StudyColumnTable, SettingsRetitleOnlyTheirRows) {
    // Taken as a copy, because the titles are changed in place in the shared table and a reference
    // would show the new text.
    const std::string before = StudyInfo::getColumnTable()[5].title;
    // The unknown key must be passed over without touching a row. The neighbouring row 5 is
    // compared with its earlier title to show that the change stays on row 4.
    StudyInfo::applyColumnTitles({{"PATIENT_ID", "ID"}, {"NO_SUCH_KEY", "x"}});
    EXPECT_EQ(StudyInfo::getColumnTable()[4].title, "ID");
    EXPECT_EQ(StudyInfo::getColumnTable()[5].title, before);
    // The table outlives this test, so the title "ID" would otherwise still stand when later tests
    // read it.
    StudyInfo::applyColumnTitles({{"PATIENT_ID", util::getMessage(2)}});
}

TEST(StudyInfo, MasksPersonalColumnsByLevel) {
    StudyInfo study(kSourceImageServer);
    // Each column gets a text, so a masked value, which reads "***", can be told from one that was
    // never set.
    for (int column = 0; column < 141; ++column)
        study.setValue(column, "v");
    // Level 1 hides these nine columns. Level 2 hides them too and adds 8 single columns, 12 from
    // the range 15 to 26 and 5 from 33 to 37, which makes 34 in all.
    const std::set<int> level1 = {1, 4, 5, 6, 7, 9, 112, 113, 115};
    std::set<int> level2 = level1;
    for (int c : {2, 3, 54, 64, 66, 118, 126, 127})
        level2.insert(c);
    for (int c = 15; c <= 26; ++c)
        level2.insert(c);
    for (int c = 33; c <= 37; ++c)
        level2.insert(c);
    for (int column = 0; column < 141; ++column) {
        // Level 0 shows the text as stored. The loop reads the same record at several levels, so
        // masking must act on the value handed out and leave the stored text alone.
        EXPECT_EQ(study.getValue(column, 0), "v");
        EXPECT_EQ(study.getValue(column, 1) == "***", level1.count(column) == 1) << column;
        EXPECT_EQ(study.getValue(column, 2) == "***", level2.count(column) == 1) << column;
        // A level above 2 hides the same columns as level 2, so an unexpectedly high level does
        // not fall back to showing the texts.
        EXPECT_EQ(study.getValue(column, 5) == "***", level2.count(column) == 1) << column;
    }
}

// One pair of texts and the exact result wanted. The result is not reduced to a sign, since ages
// of one unit return the difference of their numbers.
struct StudyCompareCase {
    int type;
    const char* a;
    const char* b;
    bool descending;
    int expected;
};

class StudyCompare : public ::testing::TestWithParam<StudyCompareCase> {};

TEST_P(StudyCompare, AgeAndNameRules) {
    // The compare type decides which columns matter. A name compare is called with column 112 but
    // takes its text from columns 5 and 6, while an age compare reads the column passed in, here
    // 116.
    const auto& c = GetParam();
    StudyInfo a(kSourceImageServer), b(kSourceImageServer);
    if (c.type == kCompareName) {
        // Phonetic name then alphabetic name; the cases put the whole text in column 5.
        a.setValue(5, c.a);
        b.setValue(5, c.b);
        EXPECT_EQ(a.compare(b, c.type, 112, c.descending), c.expected);
    } else {
        a.setValue(116, c.a);
        b.setValue(116, c.b);
        EXPECT_EQ(a.compare(b, c.type, 116, c.descending), c.expected);
    }
}

// Ages are three digits and a unit. Within a unit the numbers are subtracted: 005W against 009W is
// -4, and descending order turns it into 4; 120Y against 099Y is 21, turned into -21. Between
// units the result is 1 or -1, so 030Y comes after 011M although a month count could be larger.
// "30Y" lacks a digit and gives 1 against 001D in both directions, so the sort direction does not
// move such texts. "1x2Y" counts as 1 and equals 001Y. An empty name sorts before "SATO", reversed
// when descending.
INSTANTIATE_TEST_SUITE_P(Cases, StudyCompare,
                         ::testing::Values(StudyCompareCase{kCompareAge, "030Y", "011M", false, 1},
                                           StudyCompareCase{kCompareAge, "030Y", "011M", true, -1},
                                           StudyCompareCase{kCompareAge, "010D", "009D", false, 1},
                                           StudyCompareCase{kCompareAge, "005W", "009W", true, 4},
                                           StudyCompareCase{kCompareAge, "30Y", "001D", false, 1},
                                           StudyCompareCase{kCompareAge, "30Y", "001D", true, 1},
                                           StudyCompareCase{kCompareAge, "001D", "30Y", true, -1},
                                           StudyCompareCase{kCompareAge, "", "ab", false, 0},
                                           StudyCompareCase{kCompareAge, "012X", "001D", false, -1},
                                           StudyCompareCase{kCompareAge, "1x2Y", "001Y", false, 0},
                                           StudyCompareCase{kCompareAge, "120Y", "099Y", true, -21},
                                           StudyCompareCase{kCompareName, "", "", false, 0},
                                           StudyCompareCase{kCompareName, "", "SATO", true, 1},
                                           StudyCompareCase{kCompareName, "ABE", "SATO", true, 1},
                                           StudyCompareCase{kCompareName, "ABE", "SATO", false, -1}));

TEST(StudyInfo, NameCompareJoinsPhoneticAndAlphabetic) {
    StudyInfo a(kSourceImageServer), b(kSourceImageServer);
    // "Abe" in column 6 alone equals "A" in column 5 followed by "be" in column 6, because the two
    // columns are compared as one joined text.
    a.setValue(6, "Abe");
    b.setValue(5, "A");
    b.setValue(6, "be");
    EXPECT_EQ(a.compare(b, kCompareName, 112, false), 0);
    // Wherever the two names split the joined text, the order is that of the joined texts, byte
    // by unsigned byte.
    const struct {
        // The first pair shows why comparing column by column would be wrong: "ab" + "c" is "abc"
        // and "a" + "bd" is "abd", so the first record is smaller, yet "ab" alone sorts after "a".
        // The pairs with the byte E3 would come out reversed if bytes were compared as signed
        // characters.
        const char *kanaA, *alphaA, *kanaB, *alphaB;
    } splits[] = {{"ab", "c", "a", "bd"},          {"ab", "", "a", "bc"},          {"", "abc", "abc", ""},
                  {"a", "b", "ab", "a"},           {"\xE3\x81\x82", "", "a", "z"}, {"x", "\xE3", "x", "a"},
                  {"same", "name", "sam", "ename"}};
    for (const auto& split : splits) {
        StudyInfo x(kSourceImageServer), y(kSourceImageServer);
        x.setValue(5, split.kanaA);
        x.setValue(6, split.alphaA);
        y.setValue(5, split.kanaB);
        y.setValue(6, split.alphaB);
        // The expected order comes from std::string, whose compare treats bytes as unsigned, so
        // the test does not repeat the logic it checks.
        const int joined = std::string(split.kanaA)
                               .append(split.alphaA)
                               .compare(std::string(split.kanaB).append(split.alphaB));
        // std::string promises no more than the sign of its result, while the record's compare
        // must return exactly -1, 0 or 1.
        const int expected = joined < 0 ? -1 : (joined > 0 ? 1 : 0);
        EXPECT_EQ(x.compare(y, kCompareName, 112, false), expected) << split.kanaA << "|" << split.alphaA;
        // Swapping the records must flip the sign. A compare that broke this rule would be no
        // valid ordering for a sort.
        EXPECT_EQ(y.compare(x, kCompareName, 112, false), -expected) << split.kanaB << "|" << split.alphaB;
    }
}

TEST(StudyInfo, ServerStudyUidFallsBackToColumn12) {
    StudyInfo study(kSourceImageServer);
    study.setValue(12, "1.2.3");
    EXPECT_EQ(study.getServerStudyUID(false), "1.2.3");
    // "D" is stored as a mark and not as a usable UID. Reading with true gives the raw text "D",
    // and reading with false still falls back to column 12.
    study.setServerStudyUID("D");
    EXPECT_EQ(study.getServerStudyUID(false), "1.2.3");
    EXPECT_EQ(study.getServerStudyUID(true), "D");
    study.setServerStudyUID("9.9");
    EXPECT_EQ(study.getServerStudyUID(false), "9.9");
}

TEST(StudyInfo, ServerStudyUidTravelsWithTheTextsAndStaysOutOfTheColumns) {
    StudyInfo study(kSourceRegistered);
    study.setValue(StudyColumn::StudyIuid, "1.2.3.7");
    study.setServerStudyUID("1.2.3");
    EXPECT_EQ(study.getColumnCount(), StudyInfo::kColumnCount);
    for (unsigned column = 0; column < study.getColumnCount(); ++column) {
        // Apart from column 12, which was set above, all columns must read empty. The server-side
        // UID is kept beside the column texts and must not turn up as a column of its own.
        const bool uidColumn = column == static_cast<unsigned>(columnIndex(StudyColumn::StudyIuid));
        EXPECT_EQ(study.getValue(static_cast<int>(column)).empty(), !uidColumn) << column;
    }
    // Clearing personal data must leave the server-side UID, since the record is still looked up
    // by it afterwards.
    study.clearPersonalColumns();
    EXPECT_EQ(study.getServerStudyUID(true), "1.2.3");

    // A copy shares the texts; a write into either leaves the other as it was.
    std::unique_ptr<StudyInfo> copy(study.clone(false));
    EXPECT_EQ(copy->getServerStudyUID(true), "1.2.3");
    copy->setServerStudyUID("4.5.6");
    EXPECT_EQ(study.getServerStudyUID(true), "1.2.3");
    EXPECT_EQ(copy->getServerStudyUID(false), "4.5.6");
    study.setServerStudyUID("");
    EXPECT_EQ(study.getServerStudyUID(false), "1.2.3.7");
    EXPECT_EQ(copy->getServerStudyUID(true), "4.5.6");
}

// A registration's lookup reads its server-side UID where the record keeps its place in the
// store: every way the record comes by another store, or the UID or column 12 another text,
// must leave that read the UID as it stands, on the record and on a copy sharing its texts.
TEST(StudyInfo, TheServerStudyUidReadsRightAfterEveryChangeOfItsStore) {
    const std::string uid = "1.2.392.200036.9116.2.6.1.48.1234";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the steps capture nothing; they get both
        // records as arguments and may change either.
        void (*step)(StudyInfo& study, StudyInfo& copy);
        const char* studyReads; ///< null: the UID set first
        const char* copyReads;
    };
    const Case cases[] = {
        {"as set", [](StudyInfo&, StudyInfo&) {}, nullptr, nullptr},
        {"set longer",
         [](StudyInfo& s, StudyInfo&) { s.setServerStudyUID("1.2.392.200036.9116.2.6.1.48.1234.99"); },
         "1.2.392.200036.9116.2.6.1.48.1234.99", nullptr},
        {"set shorter", [](StudyInfo& s, StudyInfo&) { s.setServerStudyUID("9.9"); }, "9.9", nullptr},
        {"another column of the record written",
         [](StudyInfo& s, StudyInfo&) { s.setValue(StudyColumn::PatientId, "P2"); }, nullptr, nullptr},
        {"another column of the copy written",
         [](StudyInfo&, StudyInfo& c) { c.setValue(StudyColumn::PatientId, "P2"); }, nullptr, nullptr},
        {"the copy's texts made its own", [](StudyInfo&, StudyInfo& c) { c.ownTexts(); }, nullptr, nullptr},
        {"the copy set anew", [](StudyInfo&, StudyInfo& c) { c.setServerStudyUID("4.5.6"); }, nullptr,
         "4.5.6"},
        {"the copy takes another's texts",
         [](StudyInfo&, StudyInfo& c) {
             // This record is destroyed when the step ends, before the copy is read. The copy must
             // therefore keep the texts it took alive by itself.
             StudyInfo other(kSourceRegistered);
             other.setValue(StudyColumn::Name, "SUZUKI^HANAKO");
             other.setValue(StudyColumn::StudyIuid, "7.7.7");
             other.setServerStudyUID("8.8.8");
             c.copyValues(other);
         },
         nullptr, "8.8.8"},
        {"a mark, then column 12 written",
         [](StudyInfo& s, StudyInfo&) {
             // With the mark "D" the effective UID is whatever column 12 holds at the time of
             // reading, so the later write to column 12 has to show.
             s.setServerStudyUID("D");
             s.setValue(StudyColumn::StudyIuid, "1.2.3.77");
         },
         "1.2.3.77", nullptr},
        {"column 12 itself, then column 12 written",
         [](StudyInfo& s, StudyInfo&) {
             s.setServerStudyUID("1.2.3.7");
             s.setValue(StudyColumn::StudyIuid, "1.2.3.78");
         },
         "1.2.3.78", nullptr},
        {"emptied", [](StudyInfo& s, StudyInfo&) { s.setServerStudyUID(""); }, "1.2.3.7", nullptr},
        {"set past the store's first block",
         [](StudyInfo& s, StudyInfo&) {
             // Columns 15 to 59 are 45 texts of 100 bytes, 4500 bytes in all, written before the
             // new UID. The store has to grow on the way, and places remembered from before the
             // growth must not be used.
             for (int column = 15; column < 60; ++column)
                 s.setValue(column, std::string(100, static_cast<char>('a' + column % 26)));
             s.setServerStudyUID("5.5.5");
         },
         "5.5.5", nullptr},
    };
    // Each case builds its own pair of records, so a step cannot profit from the state another one
    // left.
    for (const Case& c : cases) {
        StudyInfo study(kSourceRegistered);
        study.setValue(StudyColumn::Name, "YAMADA^TARO");
        // A text written over leaves its bytes behind: a store made anew packs the texts closer.
        for (const std::size_t length : {20, 40, 80})
            study.setValue(StudyColumn::PatientId, std::string(length, 'P'));
        study.setValue(StudyColumn::StudyIuid, "1.2.3.7");
        study.setServerStudyUID(uid);
        // Cloned after the UID was set, so at the start of the step both records read the same
        // texts from one shared store.
        std::unique_ptr<StudyInfo> copy(study.clone(false));
        c.step(study, *copy);
        EXPECT_EQ(study.getEffectiveServerStudyUID(), c.studyReads ? c.studyReads : uid) << c.name;
        EXPECT_EQ(copy->getEffectiveServerStudyUID(), c.copyReads ? c.copyReads : uid) << c.name;
    }
}

// A server-side UID that is the record's own column 12 is a mark: it reads as that UID, raw or
// not, comes with a copy, and writes nothing into texts a copy shares.
TEST(StudyInfo, AServerStudyUidOfTheOwnUidLeavesSharedTextsShared) {
    StudyInfo study(kSourceImageServer);
    study.setValue(StudyColumn::StudyIuid, "1.2.3");
    std::unique_ptr<StudyInfo> copy(study.clone(false));
    // The address of the text serves as proof of sharing: if setting the UID made the copy's texts
    // its own, column 12 of the copy would lie elsewhere.
    const char* const shared = study.getValue(StudyColumn::StudyIuid).data();
    copy->setServerStudyUID("1.2.3");
    EXPECT_EQ(copy->getValue(StudyColumn::StudyIuid).data(), shared);
    EXPECT_EQ(copy->getServerStudyUID(true), "1.2.3");
    EXPECT_EQ(copy->getServerStudyUID(false), "1.2.3");
    // The mark belongs to the copy alone. The source shares the texts but still has no server-side
    // UID, so its raw reading is empty.
    EXPECT_EQ(study.getServerStudyUID(true), "");

    std::unique_ptr<StudyInfo> second(copy->clone(false));
    EXPECT_EQ(second->getServerStudyUID(true), "1.2.3");
    // Another UID, or none, replaces the mark.
    for (const char* uid : {"9.9", "D", ""}) {
        // Goes from the mark to another value and back again, so that neither a stored text nor a
        // mark from the previous round can linger.
        second->setServerStudyUID(uid);
        EXPECT_EQ(second->getServerStudyUID(true), uid);
        second->setServerStudyUID("1.2.3");
        EXPECT_EQ(second->getServerStudyUID(true), "1.2.3");
    }
    second->setServerStudyUID("");
    EXPECT_EQ(second->getServerStudyUID(true), "");
    EXPECT_EQ(second->getServerStudyUID(false), "1.2.3");
}

TEST(StudyInfo, RarelySetMembersComeAndGoWithCopies) {
    StudyInfo source(kSourceImageServer), target(kSourceImageServer);
    EXPECT_TRUE(source.getProtocolWords().empty());
    // A record without merged studies or scenes returns null for them, so callers must test the
    // pointer before use, whereas the protocol words come back as an empty list.
    EXPECT_EQ(source.getMergedStudies(), nullptr);
    EXPECT_EQ(source.getStudyScenes(), nullptr);
    source.setProtocolWords({"HEAD", "ROUTINE"});
    target.copyFrom(source, false);
    EXPECT_EQ(target.getProtocolWords(), (std::vector<std::string>{"HEAD", "ROUTINE"}));
    EXPECT_EQ(target.getMergedStudies(), nullptr) << "a copy takes no merged studies";
    // Words copied from a record without any are none.
    const StudyInfo plain(kSourceImageServer);
    // The target still holds two words from the first copy. Copying must replace them with none
    // and not merely skip a member the source never set.
    target.copyFrom(plain, false);
    EXPECT_TRUE(target.getProtocolWords().empty());
}

TEST(StudyInfo, RecordsStartOnACacheLine) {
    // Made, freed and made again: a block kept for the next record keeps its alignment too.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<StudyInfo>> records;
        for (int i = 0; i < 40; ++i) {
            records.push_back(std::make_unique<StudyInfo>(kSourceImageServer));
            // The address taken as a number must divide evenly by the alignment, for fresh blocks
            // as well as reused ones.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records.back().get()) % StudyInfo::kRecordAlignment,
                      0u);
        }
        // Frees records 10 to 29 from the middle while 20 others are still alive, so blocks come
        // back from between used ones.
        records.erase(records.begin() + 10, records.begin() + 30);
    }
}

// Records made on one thread and deleted on another in any order serve that thread's next
// records lowest address first, and so do their stores: a search's records then lie in list
// order, one after another. Each next record sees only its own text; the blocks are kept by the
// deleting thread and go with it.
TEST(StudyInfo, RecordsFreedInAnyOrderServeTheNextInAddressOrder) {
    constexpr int kRecords = 1000;
    // Starting at 100000 keeps all the UIDs equally long, so the stores need the same room and a
    // freed one fits any of the next records.
    const auto uid = [](int i) { return "1.2.392.200036." + std::to_string(100000 + i); };
    std::vector<std::unique_ptr<StudyInfo>> made;
    std::thread maker([&] {
        for (int i = 0; i < kRecords; ++i) {
            made.push_back(std::make_unique<StudyInfo>(kSourceImageServer));
            made.back()->setValue(StudyColumn::StudyIuid, uid(i));
        }
    });
    // The join must come before the list is read here: it makes the other thread's writes visible
    // and ends its access to the vector.
    maker.join();
    // A fixed seed gives the generator the same sequence on each run, so a failure can be
    // repeated.
    std::shuffle(made.begin(), made.end(), std::mt19937(5));
    // Holds bare addresses for comparison after the records are gone. They must not be followed as
    // pointers.
    std::set<const void*> freedRecords;
    for (const auto& record : made)
        freedRecords.insert(record.get());
    // Deleting and creating have to happen on this same thread, because freed blocks are kept by
    // the thread that deleted them.
    std::thread ender([&] {
        made.clear();
        std::vector<std::unique_ptr<StudyInfo>> next;
        for (int i = 0; i < kRecords; ++i) {
            next.push_back(std::make_unique<StudyInfo>(kSourceDicomPeer));
            next.back()->setValue(StudyColumn::StudyIuid, uid(i));
        }
        // Starts at 1, since each record is compared with the one before it. A failed ASSERT
        // leaves just this lambda, so the join below is still reached.
        for (int i = 1; i < kRecords; ++i) {
            const StudyInfo& before = *next[static_cast<std::size_t>(i - 1)];
            const StudyInfo& record = *next[static_cast<std::size_t>(i)];
            ASSERT_EQ(record.getValue(StudyColumn::StudyIuid), uid(i));
            ASSERT_EQ(record.getValue(StudyColumn::PatientId), "");
            ASSERT_LT(before.getValue(StudyColumn::StudyIuid).data(),
                      record.getValue(StudyColumn::StudyIuid).data())
                << "store " << i;
#if !defined(__SANITIZE_ADDRESS__) // under AddressSanitizer every record goes back to the heap
            ASSERT_LT(&before, &record) << "record " << i;
            ASSERT_EQ(freedRecords.count(&record), 1u) << "record " << i;
#endif
        }
    });
    ender.join();
}

TEST(StudyInfo, CopyWithoutSeriesKeepsOwnSeries) {
    StudyInfo source(kSourceLocalDatabase), target(kSourceImageServer);
    source.setValue(1, "P1");
    source.setMammography(true);
    source.setSubSeriesState(2);
    addSeries(source, "1.1", "1", 2);
    addSeries(target, "2.1", "7", 1);
    target.setSubSeriesState(1);
    // With false the texts, the source kind and the mammography flag are taken over, but the
    // target keeps its own series. The sub-series state describes those series, so it stays 1 and
    // does not become 2.
    target.copyFrom(source, false);
    EXPECT_EQ(target.getValue(1), "P1");
    EXPECT_EQ(target.getSourceKind(), kSourceLocalDatabase);
    EXPECT_TRUE(target.isMammography());
    EXPECT_EQ(target.getChildCount(), 1u);
    EXPECT_EQ(target.getSeries(0)->getValue(0), "2.1");
    EXPECT_EQ(target.getSubSeriesState(), 1);

    // With true the series and images are copied as well. Their parent and owner links must point
    // to the new study; links left on the source would dangle once it is deleted.
    std::unique_ptr<StudyInfo> copy(source.clone(true));
    ASSERT_EQ(copy->getChildCount(), 1u);
    EXPECT_EQ(copy->getSubSeriesState(), 2);
    const SeriesInfo* series = copy->getSeries(0);
    EXPECT_EQ(series->getParent(), copy.get());
    ASSERT_EQ(series->getImageCount(), 2);
    EXPECT_EQ(series->getImage(1)->getAttribute(0), "1.1.1");
    EXPECT_EQ(series->getImage(1)->getOwner(), copy.get());
    EXPECT_NE(series->getImage(1), source.getSeries(0)->getImage(1));
}

TEST(StudyInfo, SeriesAndImageLookup) {
    StudyInfo study(kSourceImageServer);
    addSeries(study, "1.1", "1", 1);
    addSeries(study, "1.2", "3", 2);
    addSeries(study, "1.3", "3", 1);
    // An empty argument matches anything, and the first match wins: series 1 and 2 both have the
    // number "3", and index 1 is returned. When both arguments are given, both must fit, hence -1
    // for UID "1.3" with number "1".
    EXPECT_EQ(study.findSeriesIndex("", "3"), 1);
    EXPECT_EQ(study.findSeriesIndex("1.3", ""), 2);
    EXPECT_EQ(study.findSeriesIndex("1.3", "1"), -1);
    // Three series have the indexes 0 to 2. An index past the end returns null, so callers can
    // probe without checking the count first.
    EXPECT_EQ(study.getSeries(3), nullptr);
    ASSERT_NE(study.findImage("1.2.1", ""), nullptr);
    EXPECT_EQ(study.findImage("1.2.1", "")->getAttribute(0), "1.2.1");
    EXPECT_EQ(study.findImage("1.9.1", ""), nullptr);
    ImageInfoList all(false);
    study.getAllImages(all, false);
    EXPECT_EQ(all.size(), 4u);
    // Images come in series order. The first series has one image, so index 1 is the first image
    // of the second series.
    EXPECT_EQ(all[1]->getAttribute(0), "1.2.0");
    ImageInfoList copies(true);
    study.getAllImages(copies, true);
    // Asking for copies gives different objects with the same UIDs, so changing one of them leaves
    // the study's image as it is.
    EXPECT_NE(copies[1], all[1]);
    EXPECT_EQ(copies[1]->getAttribute(0), "1.2.0");
}

TEST(StudyInfo, DropEmptySeriesCountsTheRest) {
    StudyInfo study(kSourceImageServer);
    addSeries(study, "1.1", "1", 0);
    addSeries(study, "1.2", "2", 3);
    addSeries(study, "1.3", "3", 0);
    study.dropEmptySeries();
    ASSERT_EQ(study.getChildCount(), 1u);
    EXPECT_EQ(study.getSeries(0)->getValue(0), "1.2");
    // Column 47 receives the number of images left, here 0 + 3 + 0 = 3, and not the number of
    // series, which is 1. With nothing left it reads "0" and not an empty text.
    EXPECT_EQ(study.getValue(47), "3");
    StudyInfo empty(kSourceImageServer);
    addSeries(empty, "1.1", "1", 0);
    empty.dropEmptySeries();
    EXPECT_EQ(empty.getChildCount(), 0u);
    EXPECT_EQ(empty.getValue(47), "0");
}

TEST(StudyInfo, ClearPersonalColumnsKeepsIdentity) {
    StudyInfo study(kSourceImageServer);
    for (int column = 0; column < 141; ++column)
        study.setValue(column, "v");
    study.clearPersonalColumns();
    EXPECT_TRUE(study.isPersonalDataCleared());
    // Columns 1, 7, 9 and 115 are masked at level 1 but keep their text here. Clearing and masking
    // follow different sets, so one list must not be used for the other.
    for (int kept : {0, 1, 7, 8, 9, 11, 12, 13, 27, 40, 46, 47, 115, 116, 117, 120})
        EXPECT_EQ(study.getValue(kept), "v");
    for (int cleared : {2, 6, 10, 15, 26, 29, 30, 33, 39, 56, 58, 77, 112, 114, 125})
        EXPECT_EQ(study.getValue(cleared), "");
}

TEST(StudyInfo, MergedStudiesAnswerForTheirUids) {
    StudyInfo entry(kSourceImageServer);
    entry.setValue(12, "1.1");
    auto* merged = new StudyInfo(kSourceLocalDatabase);
    merged->setValue(12, "1.2");
    auto* deeper = new StudyInfo(kSourceLocalDatabase);
    deeper->setValue(12, "1.3");
    // The merged studies are nested two deep, so finding "1.3" from the entry requires a search
    // that descends through the merged ones.
    merged->addMergedStudy(deeper);
    entry.addMergedStudy(merged);
    addSeries(*deeper, "9", "1", 1);
    EXPECT_TRUE(entry.containsStudyUID("1.3"));
    EXPECT_FALSE(entry.containsStudyUID("1.4"));
    entry.setThinSliceSeries(true);
    // Clearing also descends: the series were added to the innermost study, and its count drops to
    // 0. The thin-slice flag is reset along with the series it described.
    entry.clearChildren(false);
    EXPECT_EQ(deeper->getChildCount(), 0u);
    EXPECT_FALSE(entry.hasThinSliceSeries());
}

TEST(StudyInfo, JoinsReadingPhysicians) {
    StudyInfo study(kSourceImageServer);
    study.setValue(18, "A");
    study.setValue(20, "C");
    study.setValue(24, "G");
    // Empty physician columns between the filled ones are skipped, so columns 18, 20 and 24 give
    // three parts and no doubled backslash.
    EXPECT_EQ(study.joinReadingPhysicians(), "A\\C\\G");
}

TEST(StudyInfo, ThinSliceOrMultiFrameSeries) {
    StudyInfo study(kSourceImageServer);
    addSeries(study, "1", "1", 1);
    EXPECT_FALSE(study.hasThinSliceOrMultiFrameSeries());
    // The second argument alone makes the difference: this series has no images and still counts,
    // while the one-image series created with false did not.
    auto* series = new SeriesInfo(&study, true);
    study.addChild(series);
    EXPECT_TRUE(study.hasThinSliceOrMultiFrameSeries());
}

} // namespace
