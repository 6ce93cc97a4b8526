#pragma once

/// Command ids of the study and series panes, as the menus, the toolbar and the lists post them.
namespace studycmd {

/// The main window's command that saves the search result as CSV.
constexpr int kSaveSearchResult = 32789;
constexpr int kShow = 32791;
constexpr int kDicomSave = 32795;
constexpr int kDicomTransfer = 32796;
constexpr int kFtpTransfer = 32797;
constexpr int kDelete = 32799;
constexpr int kFilterByItem = 32800;
constexpr int kFilterByDate = 32801;
constexpr int kClearFilter = 32802;
constexpr int kOpenFolder = 32803;
constexpr int kSelectAll = 32804;
/// The series pane: the thumbnail strip on and off, sub-series, the protocol editor.
constexpr int kShowThumbnails = 32805;
constexpr int kMakeSubSeries = 32806;
constexpr int kCopyItem = 32814;
constexpr int kAddTargetList = 32819;
/// Search presets 1 to 10 are this id and the nine after it.
constexpr int kFirstPreset = 32828;
constexpr int kPresetCount = 10;
constexpr int kEditStudyInfo = 32852;
constexpr int kReadingRequest = 32860;
/// The external programs of the context menu: this id and the nineteen after it.
constexpr int kFirstTool = 32863;
constexpr int kToolCount = 20;
constexpr int kPatientLink = 32884;
constexpr int kDownloadSave = 32909;
/// Reading judgement 0 to 4: this id and the four after it.
constexpr int kFirstReadJudge = 32918;
constexpr int kReadJudgeCount = 5;
constexpr int kLoadAnnotations = 32938;
constexpr int kEditProtocol = 32932;
constexpr int kEditCycle = 32939;
constexpr int kDeleteAnnotations = 32941;
constexpr int kDeleteJudgeResults = 32946;
constexpr int kJudgeResultsCsv = 32950;
constexpr int kEditComment = 32991;

} // namespace studycmd
