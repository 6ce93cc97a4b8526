#pragma once

#include <string>
#include <vector>

class StudyInfo;

/// The study view's rules as functions of the rows and a snapshot of the selection, so that
/// they hold without a widget: the command table, the viewer's next and previous steps, the
/// UIDs kept across a repeated search and their re-selection.
namespace studyview {

/// What the command table needs to know of the list.
struct CommandContext {
    bool listExists = false;
    int rowCount = 0;
    int selectedCount = 0;
    /// The list column under the last right click; -1 none or right of the last column.
    int clickedColumn = -1;
    /// The study of the first selected row; null without a selection.
    const StudyInfo* firstSelected = nullptr;
    bool hasFilter = false;
    bool hasDateFilter = false;
    /// The client's own DICOM AE title is set.
    bool hasOwnAeTitle = false;
};

struct CommandState {
    bool known = false; ///< a command of the study view's table
    bool enabled = false;
    bool checked = false;
};

/// The enabling and check mark of a study command.
CommandState commandState(int command, const CommandContext& context);

/// The enabling of the series pane's commands: show and save with rows, the protocol editor
/// with exactly one selected series.
CommandState seriesCommandState(int command, int rowCount, int selectedCount);

/// The answers to the viewer's next and previous requests.
enum StepCode : int { kStepDone = 100, kNoSelection = 200, kAtFirstRow = 201, kAtLastRow = 202 };

struct Step {
    int code = kStepDone;
    /// The row to select and open; -1 when nothing moves.
    int row = -1;
};

/// The next (or previous) row from the first selected one (-1 none); a step still waiting to
/// open answers done and moves nothing.
Step step(bool next, int firstSelected, int rowCount, bool showPending);

/// The Study Instance UIDs of the selected studies in list order, a merged entry by its merged
/// studies; the focused one's first (focusIndex counts in selected, -1 none), a focused merged
/// entry's in reverse merge order.
std::vector<std::string> selectedStudyUIDs(const std::vector<const StudyInfo*>& selected, int focusIndex);

struct Reselection {
    std::vector<int> selectedRows;
    /// The row that gets the focus; -1 none.
    int focusRow = -1;
};

/// The rows to select again after a repeated search, given each row's Study Instance UID and
/// the UIDs selectedStudyUIDs gave (the first one the focus). The UIDs found are taken out.
Reselection reselect(const std::vector<std::string>& rowUIDs, std::vector<std::string>& uids);

/// A count message ("%d Study") with the number in place of its "%d".
std::string countText(int messageId, int count);

/// A message of two lines: the first, a line feed, the second.
std::string twoLines(const std::string& first, const std::string& second);

} // namespace studyview
