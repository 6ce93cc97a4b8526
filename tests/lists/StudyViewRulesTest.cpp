/*
 * Checks the rules behind the study list with plain values, without creating a widget: which
 * commands a selection enables or marks, where a step to a neighbouring row lands, how selected
 * UIDs are ordered and which rows are selected again after a search. The larger tests run tables
 * of cases through one function. Two of the functions depend on each other's order:
 * selectedStudyUIDs puts the focused study first, and reselect reads the first UID as the one to
 * focus.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/messages/Messages.h"
#include "lists/StudyViewRules.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/CommandIds.h"

using namespace studyview;

namespace {

// The defaults give a study that is not read (state 0) and belongs to no group. The caller owns
// the result; the contexts below hold only raw pointers to it, so it must outlive them.
std::unique_ptr<StudyInfo> study(int source, const std::string& uid, int judge = 0,
                                 const std::string& group = "") {
    auto made = std::make_unique<StudyInfo>(source);
    made->setValue(StudyColumn::StudyIuid, uid);
    made->setValue(StudyColumn::GroupId, group);
    made->setReadJudgement(judge);
    return made;
}

} // namespace

TEST(StudyViewRules, CommandTableOverSelectionsAndStudyKinds) {
    const auto server = study(kSourceImageServer, "1.1", 2, "G7");
    const auto local = study(kSourceLocalDatabase, "1.2", 2, "G7");
    // The values are positional: after the leading flag come the row count, the selected count,
    // the clicked column with -1 for none, and the study.
    const CommandContext none{};
    const CommandContext empty{true, 0, 0, -1, nullptr};
    const CommandContext rows{true, 5, 0, 3, nullptr};
    const CommandContext oneServer{true, 5, 1, 0, server.get()};
    const CommandContext oneLocalWide{true, 5, 1, 2, local.get(), false, false, true};
    const CommandContext twoServer{true, 5, 2, -1, server.get(), true};
    const CommandContext dateOnly{true, 5, 0, -1, nullptr, false, true};

    struct Case {
        int command;
        const CommandContext* context;
        bool enabled;
        bool checked;
    };
    using namespace cmd;
    // The same command appears under several contexts to pin down what decides it. With five rows
    // and none selected, kShow is enabled but kDicomSave is not. The server and the local study
    // both have judgement 2 and group G7, yet only the server study gets the marks, so the source
    // counts as well as the value.
    const Case cases[] = {
        {kShow, &none, false, false},
        {kShow, &empty, false, false},
        {kShow, &rows, true, false},
        {kDelete, &rows, true, false},
        {kEditComment, &rows, true, false},
        {kDicomSave, &rows, false, false},
        {kDicomSave, &oneServer, true, false},
        {kDownloadSave, &twoServer, true, false},
        {kDicomTransfer, &oneServer, false, false},
        {kDicomTransfer, &oneLocalWide, true, false},
        {kFilterByItem, &oneServer, false, false},
        {kFilterByItem, &oneLocalWide, true, false},
        {kFilterByItem, &rows, false, false},
        {kCopyItem, &oneServer, true, false},
        {kCopyItem, &twoServer, false, false},
        {kFilterByDate, &oneServer, true, false},
        {kClearFilter, &rows, false, false},
        {kClearFilter, &twoServer, true, false},
        {kClearFilter, &dateOnly, true, false},
        {kClearFilter, &none, false, false},
        {kSelectAll, &none, true, false},
        {kAddTargetList, &twoServer, true, false},
        {kLoadAnnotations, &oneServer, true, false},
        {kLoadAnnotations, &twoServer, false, false},
        {kEditCycle, &oneLocalWide, true, false},
        {kDeleteAnnotations, &rows, false, false},
        {kDeleteJudgeResults, &twoServer, true, false},
        {kJudgeResultsCsv, &rows, false, false},
        {kPatientLink, &oneServer, true, true},
        {kPatientLink, &oneLocalWide, false, false},
        {kJudgeNotRead + 2, &oneServer, true, true},
        {kJudgeNotRead + 1, &oneServer, true, false},
        {kJudgeNotRead + 2, &oneLocalWide, false, false},
        {kJudgeNotRead, &rows, false, false},
        {kEditStudyInfo, &rows, true, false},
        {kReadingRequest, &empty, false, false},
    };
    for (const Case& c : cases) {
        const CommandState state = commandState(c.command, *c.context);
        EXPECT_TRUE(state.known) << c.command;
        EXPECT_EQ(state.enabled, c.enabled) << c.command;
        EXPECT_EQ(state.checked, c.checked) << c.command;
    }
    // Differs from the server study above in its empty group, which is enough to take the check
    // mark away.
    const auto ungrouped = study(kSourceImageServer, "1.3");
    EXPECT_FALSE(commandState(kPatientLink, {true, 1, 1, 0, ungrouped.get()}).checked);
    EXPECT_FALSE(commandState(32853, rows).known) << "not a study view command";
}

TEST(StudyViewRules, JudgementMarkIsOnTheCommandThatSetsTheStudysState) {
    // Normal is state 4 and abnormal state 3: the mark follows the state, not the order.
    const struct {
        int state;
        int markedCommand;
    } cases[] = {{0, cmd::kJudgeNotRead},
                 {1, cmd::kJudgeRead},
                 {2, cmd::kJudgeOnHold},
                 {3, cmd::kJudgeAbnormal},
                 {4, cmd::kJudgeNormal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const auto judged = study(kSourceImageServer, "1.4", c.state);
        const CommandContext selected{true, 1, 1, 0, judged.get()};
        // Going through every judgement command, not just the expected one, also catches a second
        // mark on the same study.
        for (int command : cmd::kReadJudgeCommands) {
            const CommandState state = commandState(command, selected);
            EXPECT_TRUE(state.enabled) << command;
            EXPECT_EQ(state.checked, command == c.markedCommand) << command;
        }
        EXPECT_EQ(cmd::readJudgeState(c.markedCommand), c.state);
        EXPECT_EQ(cmd::readJudgeCommand(c.state), c.markedCommand);
    }
    // State 0 is a real state, not read, so an unknown command has to answer -1; an unknown state
    // answers command 0.
    EXPECT_EQ(cmd::readJudgeState(cmd::kJudgeAbnormal + 1), -1);
    EXPECT_EQ(cmd::readJudgeCommand(5), 0);
}

TEST(StudyViewRules, NextAndPreviousCodes) {
    struct Case {
        bool next;
        int selected;
        int rows;
        bool pending;
        int code;
        int row;
    };
    // A pending step is answered before anything else is looked at: kStepDone with row -1, even
    // with no selection and no rows. Otherwise row 2 of 5 steps to 3 or 1, and the ends and a
    // missing selection have their own codes, again with row -1.
    const Case cases[] = {
        {true, 2, 5, false, kStepDone, 3},      {false, 2, 5, false, kStepDone, 1},
        {true, 4, 5, false, kAtLastRow, -1},    {false, 0, 5, false, kAtFirstRow, -1},
        {true, -1, 5, false, kNoSelection, -1}, {false, -1, 5, false, kNoSelection, -1},
        {true, 2, 5, true, kStepDone, -1},      {false, -1, 0, true, kStepDone, -1},
        {true, 0, 1, false, kAtLastRow, -1},
    };
    for (const Case& c : cases) {
        const Step result = step(c.next, c.selected, c.rows, c.pending);
        EXPECT_EQ(result.code, c.code) << c.next << " " << c.selected;
        EXPECT_EQ(result.row, c.row) << c.next << " " << c.selected;
    }
}

TEST(StudyViewRules, SelectedUIDsPutTheFocusedStudyFirst) {
    const auto a = study(kSourceImageServer, "A");
    const auto b = study(kSourceImageServer, "B");
    const auto c = study(kSourceImageServer, "C");
    EXPECT_EQ(selectedStudyUIDs({a.get(), b.get(), c.get()}, 1), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(selectedStudyUIDs({a.get(), b.get(), c.get()}, -1), (std::vector<std::string>{"A", "B", "C"}));

    auto merged = study(kSourceImageServer, "M");
    // release() gives up the test's ownership, so the pointer is left to the merged entry.
    merged->addMergedStudy(study(kSourceImageServer, "M1").release());
    merged->addMergedStudy(study(kSourceDicomPeer, "M2").release());
    // The entry's own study is the first of its merged studies.
    EXPECT_EQ(selectedStudyUIDs({a.get(), merged.get()}, -1),
              (std::vector<std::string>{"A", "M", "M1", "M2"}));
    // The expected order is what results from putting M, M1 and M2 in front of A one after
    // another.
    EXPECT_EQ(selectedStudyUIDs({a.get(), merged.get()}, 1), (std::vector<std::string>{"M2", "M1", "M", "A"}))
        << "a focused merged entry in reverse merge order";
}

TEST(StudyViewRules, ReselectionAfterASearchThatLostAStudy) {
    // B was focused; C is gone after the search.
    std::vector<std::string> uids{"B", "A", "C", "D"};
    const std::vector<std::string> rows{"D", "E", "A", "B"};
    // B, A and D are found at rows 3, 2 and 0, and the rows come back ascending. Focus goes to row
    // 3 because B is the first UID. Found UIDs are taken out of the caller's vector, which leaves
    // C.
    const Reselection plan = reselect(rows, uids);
    EXPECT_EQ(plan.selectedRows, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(plan.focusRow, 3);
    EXPECT_EQ(uids, std::vector<std::string>{"C"}) << "what was not found stays";

    // When the first UID is not found, the focus does not pass on to the next one: A is selected,
    // but the focus row is -1.
    std::vector<std::string> focusGone{"X", "A"};
    const Reselection noFocus = reselect(rows, focusGone);
    EXPECT_EQ(noFocus.selectedRows, std::vector<int>{2});
    EXPECT_EQ(noFocus.focusRow, -1);

    std::vector<std::string> nothing;
    EXPECT_TRUE(reselect(rows, nothing).selectedRows.empty());
}

TEST(StudyViewRules, CountTexts) {
    // The nouns come from the message table, so it has to be loaded first. The noun does not
    // change with the count.
    util::loadMessageTable("en");
    EXPECT_EQ(countText(2898, 0), "0 Study");
    EXPECT_EQ(countText(2895, 12), "12 Series");
}
