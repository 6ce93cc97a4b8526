#pragma once

#include "shell/CommandIds.h"

/// Command ids of the study and series panes, as the menus, the toolbar and the lists post them:
/// the client's command ids under the names the panes use.
namespace studycmd {

/// The main window's command that saves the search result as CSV.
constexpr int kSaveSearchResult = cmd::kSaveResult;
constexpr int kShow = cmd::kShow;
constexpr int kDicomSave = cmd::kDicomSave;
constexpr int kDicomTransfer = cmd::kDicomTransfer;
constexpr int kFtpTransfer = cmd::kFtpTransfer;
constexpr int kDelete = cmd::kDelete;
constexpr int kFilterByItem = cmd::kFilterByItem;
constexpr int kFilterByDate = cmd::kFilterByDate;
constexpr int kClearFilter = cmd::kClearFilter;
constexpr int kOpenFolder = cmd::kOpenFolder;
constexpr int kSelectAll = cmd::kSelectAll;
/// The series pane: the thumbnail strip on and off, sub-series, the protocol editor.
constexpr int kShowThumbnails = cmd::kThumbnails;
constexpr int kMakeSubSeries = cmd::kSubSeries;
constexpr int kCopyItem = cmd::kCopyItem;
constexpr int kAddTargetList = cmd::kAddTargetList;
/// Search presets 1 to 10 are this id and the nine after it.
constexpr int kFirstPreset = cmd::kFirstPreset;
constexpr int kPresetCount = 10;
constexpr int kEditStudyInfo = cmd::kEditStudyInfo;
constexpr int kReadingRequest = cmd::kReadingRequest;
/// The external programs of the context menu: this id and the nineteen after it.
constexpr int kFirstTool = cmd::kFirstProgram;
constexpr int kToolCount = cmd::kListSize;
constexpr int kPatientLink = cmd::kPatientLink;
constexpr int kDownloadSave = cmd::kDownloadSave;
/// Reading judgement: the commands of cmd::kReadJudgeCommands.
constexpr int kFirstReadJudge = cmd::kJudgeNotRead;
constexpr int kReadJudgeCount = cmd::kReadJudgeCount;
constexpr int kLoadAnnotations = cmd::kLoadAnnotations;
constexpr int kEditProtocol = cmd::kEditProtocol;
constexpr int kEditCycle = cmd::kEditCycle;
constexpr int kDeleteAnnotations = cmd::kDeleteAnnotations;
constexpr int kDeleteJudgeResults = cmd::kDeleteJudgeResults;
constexpr int kJudgeResultsCsv = cmd::kJudgeResultsCsv;
constexpr int kEditComment = cmd::kEditComment;

} // namespace studycmd
