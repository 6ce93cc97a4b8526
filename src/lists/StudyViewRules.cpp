/*
 * Works out the study view's decisions from values handed in: the state of each command, the row a
 * viewer step leads to, the UIDs that stand for a selection and the rows that take it back. The
 * functions keep no state between calls and touch no widget; the caller gathers the counts and
 * acts on the result. selectedStudyUIDs and reselect share an ordering rule, the focused study's
 * UID at the front, so a change to one must be matched in the other.
 */
#include "lists/StudyViewRules.h"

#include <algorithm>
#include <optional>

#include "core/messages/Messages.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/CommandIds.h"

namespace studyview {

namespace {

// A merged row contributes the UID of each of its parts instead of its own, so one selected row
// can add several entries.
void appendUIDs(const StudyInfo& study, std::vector<std::string>& uids) {
    if (const StudyInfoList* merged = study.getMergedStudies()) {
        for (const StudyInfo* part : *merged) {
            uids.push_back(part->getValue(StudyColumn::StudyIuid).str());
        }
        return;
    }
    uids.push_back(study.getValue(StudyColumn::StudyIuid).str());
}

bool isServerStudy(const StudyInfo* study) {
    return study && study->getSourceKind() == kSourceImageServer;
}

} // namespace

CommandState seriesCommandState(int command, int rowCount, int selectedCount) {
    switch (command) {
    case cmd::kShow:
    case cmd::kDicomSave:
        return {true, rowCount > 0, false};
    case cmd::kEditProtocol:
        return {true, selectedCount == 1, false};
    default:
        return {};
    }
}

CommandState commandState(int command, const CommandContext& c) {
    using namespace cmd;
    // Each count is tied to listExists, so counts left in the context have no effect while there
    // is no list.
    const bool rows = c.listExists && c.rowCount > 0;
    const bool selection = c.listExists && c.selectedCount > 0;
    const bool one = c.listExists && c.selectedCount == 1;
    // The judgement commands form one consecutive ID range, tested as a half-open interval ahead
    // of the switch.
    if (command >= kJudgeNotRead && command < kJudgeNotRead + kReadJudgeCount) {
        // isServerStudy accepts null, and the && below dereferences firstSelected only when it
        // returned true. The first selected study speaks for the whole selection.
        const bool server = selection && isServerStudy(c.firstSelected);
        // The command's state, not its place: normal is state 4 and abnormal state 3.
        return {true, server, server && c.firstSelected->getReadJudgement() == cmd::readJudgeState(command)};
    }
    switch (command) {
    case kShow:
    case kSaveResult:
    case kDelete:
    case kOpenFolder:
    case kEditStudyInfo:
    case kReadingRequest:
    case kEditComment:
        return {true, rows, false};
    case kDicomSave:
    case kDownloadSave:
    case kFtpTransfer:
    case kFilterByDate:
    case kAddTargetList:
    case kDeleteJudgeResults:
    case kJudgeResultsCsv:
        return {true, selection, false};
    case kDicomTransfer:
        return {true, selection && c.hasOwnAeTitle, false};
    // Column 0 cannot be filtered by, although kCopyItem below accepts it; -1, the view's initial
    // value, disables both.
    case kFilterByItem:
        return {true, selection && c.clickedColumn >= 1, false};
    case kCopyItem:
        return {true, selection && c.clickedColumn >= 0, false};
    case kClearFilter:
        return {true, c.listExists && (c.hasFilter || c.hasDateFilter), false};
    case kSelectAll:
        return {true, true, false};
    case kLoadAnnotations:
    case kEditCycle:
    case kDeleteAnnotations:
        return {true, one, false};
    case kPatientLink: {
        const bool server = selection && isServerStudy(c.firstSelected);
        // The third value is true under the same group ID condition that makes
        // StudyView::onLinkPatient remove links instead of adding one.
        return {true, server, server && !c.firstSelected->getValue(StudyColumn::GroupId).empty()};
    }
    default:
        return {};
    }
}

Step step(bool next, int firstSelected, int rowCount, bool showPending) {
    // A pending show answers before the range check, so kStepDone can come with row -1; the caller
    // must not take that as a row to select.
    if (showPending) {
        return {kStepDone, -1};
    }
    if (firstSelected < 0 || firstSelected >= rowCount) {
        return {kNoSelection, -1};
    }
    if (next) {
        // With 5 rows and row 4 selected, next gives kAtLastRow while previous gives row 3; there
        // is no wrap-around.
        return firstSelected == rowCount - 1 ? Step{kAtLastRow, -1} : Step{kStepDone, firstSelected + 1};
    }
    return firstSelected == 0 ? Step{kAtFirstRow, -1} : Step{kStepDone, firstSelected - 1};
}

std::vector<std::string> selectedStudyUIDs(const std::vector<const StudyInfo*>& selected, int focusIndex) {
    std::vector<std::string> uids;
    for (int i = 0; i < static_cast<int>(selected.size()); ++i) {
        if (i != focusIndex && selected[i]) {
            appendUIDs(*selected[i], uids);
        }
    }
    if (focusIndex >= 0 && focusIndex < static_cast<int>(selected.size()) && selected[focusIndex]) {
        std::vector<std::string> focused;
        appendUIDs(*selected[focusIndex], focused);
        // Inserting each UID at the front reverses the parts: a focused merged row with parts A
        // and B yields B, A and then the others.
        for (const std::string& uid : focused) {
            uids.insert(uids.begin(), uid);
        }
    }
    return uids;
}

// For rows A, B, C and uids C, X, A the focus is C. Row 0 takes A, row 2 takes C, so the selected
// rows are 0 and 2, the focus row is 2 and X stays in uids.
Reselection reselect(const std::vector<std::string>& rowUIDs, std::vector<std::string>& uids) {
    Reselection result;
    if (uids.empty()) {
        return result;
    }
    std::optional<std::string> focus = uids.front();
    uids.erase(uids.begin());
    for (int row = 0; row < static_cast<int>(rowUIDs.size()); ++row) {
        if (uids.empty() && !focus) {
            break;
        }
        if (focus && rowUIDs[row] == *focus) {
            result.selectedRows.push_back(row);
            result.focusRow = row;
            focus.reset();
            continue;
        }
        const auto found = std::find(uids.begin(), uids.end(), rowUIDs[row]);
        if (found != uids.end()) {
            // Each UID is used up by its first matching row, so a later row with the same UID is
            // selected only if uids holds it twice.
            uids.erase(found);
            result.selectedRows.push_back(row);
        }
    }
    return result;
}

std::string countText(int messageId, int count) {
    std::string text = util::getMessage(static_cast<unsigned>(messageId));
    const std::size_t at = text.find("%d");
    if (at == std::string::npos) {
        return text;
    }
    // Only the first %d is replaced, as plain text and not by printf, so other percent signs in
    // the message stay as they are.
    return text.replace(at, 2, std::to_string(count));
}

std::string twoLines(const std::string& first, const std::string& second) {
    std::string text;
    text.reserve(first.size() + 1 + second.size());
    text.append(first).append(1, '\n').append(second);
    return text;
}

} // namespace studyview
