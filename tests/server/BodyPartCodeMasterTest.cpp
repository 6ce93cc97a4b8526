/*
 * Checks the table of body part codes against rows served by a test server: how a mask becomes a
 * list of names, how a study shows that list and what a failed load leaves behind. A test seeds
 * rows, loads them through the requester and then reads the table. The table is one instance
 * shared by the whole process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include "core/messages/Messages.h"
#include "records/study/StudyInfo.h"
#include "server/BodyPartCodeMaster.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

class BodyPartCodes : public ::testing::Test {
protected:
    void SetUp() override { requester.setServerUrl(server.url(), ""); }
    void TearDown() override { master.clear(); }

    kytest::ZubServerProcess server;
    ZubRequester requester{nullptr};
    BodyPartCodeMaster& master = BodyPartCodeMaster::instance();
};

TEST_F(BodyPartCodes, NamesTheGroupsOfAMaskHighestBitFirst) {
    server.seed("INSERT INTO BodyPartCodeMaster VALUES (1, 'A'), (4, 'C'), (8, 'Head'), (8, 'Skull'),"
                " (16, NULL), (1073741824, 'Top'), (-2147483648, 'Sign');");
    ASSERT_TRUE(master.load(&requester));
    // 5 is 4 + 1 and gives C,A. 99999999999 is held at 2147483647, which contains 1073741824, 16,
    // 8, 4 and 1; -99999999999 is held at -2147483648, the sign bit alone.
    struct Case {
        const char* mask;
        const char* names;
    } const cases[] = {
        {"5", "C,A"},
        {"2", ""},
        {"x5", ""},
        {"8", "Head"},
        {"16", ""},
        {" +13", "Head,C,A"},
        {"99999999999", "Top,,Head,C,A"},
        {"-2147483648", "Sign"},
        {"-99999999999", "Sign"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(master.getNamesText(c.mask), c.names) << c.mask;
    // Both rows of code 8 are listed; code 16 arrives with an empty name, which still takes its
    // place between the commas of a longer list.
    ASSERT_EQ(master.getCodes().size(), 7u);
    EXPECT_EQ(master.getCodes()[3]->name, "Skull");
}

TEST_F(BodyPartCodes, StudiesShowTheNamesOnceInstalled) {
    server.seed("INSERT INTO BodyPartCodeMaster VALUES (2, 'Chest'), (1, 'Abdomen');");
    ASSERT_TRUE(master.load(&requester));
    server::installStudySourceNames();
    StudyInfo study(kSourceImageServer);
    study.setValue(StudyColumn::BodyPartGroupMask, "3");
    // The mask 3 is 2 + 1, and its names appear in the group column after this call.
    study.buildDerivedValues();
    EXPECT_EQ(study.getValue(StudyColumn::BodyPartGroup), "Chest,Abdomen");
}

TEST_F(BodyPartCodes, AFailedLoadLeavesAnEmptyTable) {
    server.seed("INSERT INTO BodyPartCodeMaster VALUES (1, 'A');");
    ASSERT_TRUE(master.load(&requester));
    // The rows of the good load must go too, not just fail to be replaced. The table is then
    // filled again, so that the stopped server also meets a full one.
    EXPECT_FALSE(master.load(nullptr));
    EXPECT_TRUE(master.getCodes().empty());
    ASSERT_TRUE(master.load(&requester));
    server.stop();
    EXPECT_FALSE(master.load(&requester));
    EXPECT_EQ(master.getNamesText("1"), "");
    EXPECT_TRUE(master.getCodes().empty());
}

} // namespace
