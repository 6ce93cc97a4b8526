#include "app/ClientMenus.h"

#include <string>
#include <vector>

#include "lists/StudyCommands.h"
#include "platform/desktop/Menu.h"

namespace clientmenus {

namespace {

/// One item of a popup: a command with its text, or a separator (id 0).
struct Item {
    int id;
    const char* text;
};

constexpr Item kSeparator{0, nullptr};

/// The study list's popup: viewing and saving, the target list, the list's filters and copy,
/// the reading commands, annotations and judgement results, then the study's own files.
const std::vector<Item> kStudyItems = {
    {studycmd::kShow, "&Show\tEnter"},
    kSeparator,
    {studycmd::kDicomSave, "Save with the DICOM save tool"},
    {studycmd::kDownloadSave, "Save with the DICOM save tool (download)"},
    {studycmd::kDicomTransfer, "DICOM transfer..."},
    {studycmd::kFtpTransfer, "FTP transfer..."},
    kSeparator,
    {studycmd::kAddTargetList, "Add to the target list"},
    kSeparator,
    {studycmd::kFilterByItem, "Filter by this item"},
    {studycmd::kFilterByDate, "Filter by this date"},
    {studycmd::kClearFilter, "Clear the filters"},
    {studycmd::kCopyItem, "Copy this item"},
    {studycmd::kSelectAll, "Select all\tCtrl+A"},
    kSeparator,
    {studycmd::kReadingRequest, "Reading request..."},
    {studycmd::kEditComment, "Comment..."},
    {studycmd::kPatientLink, "Link to another patient..."},
    {studycmd::kFirstReadJudge, "Judgement: not read"},
    {studycmd::kFirstReadJudge + 1, "Judgement: read"},
    {studycmd::kFirstReadJudge + 2, "Judgement: on hold"},
    {studycmd::kFirstReadJudge + 3, "Judgement: normal"},
    {studycmd::kFirstReadJudge + 4, "Judgement: abnormal"},
    kSeparator,
    {studycmd::kLoadAnnotations, "Load annotations from a viewer state file..."},
    {studycmd::kDeleteAnnotations, "Delete the annotation files"},
    {studycmd::kEditCycle, "Cycle information..."},
    {studycmd::kDeleteJudgeResults, "Delete the judgement results"},
    {studycmd::kJudgeResultsCsv, "Judgement results as CSV..."},
    kSeparator,
    {studycmd::kOpenFolder, "Open the study's folder"},
    {studycmd::kEditStudyInfo, "Study information..."},
    {studycmd::kDelete, "Delete"},
};

const std::vector<Item> kSeriesItems = {
    {studycmd::kShow, "&Show"},
    {studycmd::kEditProtocol, "Edit the protocol..."},
    kSeparator,
    {studycmd::kMakeSubSeries, "Sub-series"},
    {studycmd::kShowThumbnails, "Thumbnails"},
};

std::shared_ptr<platform::desktop::Menu> build(const std::vector<Item>& items) {
    auto menu = std::make_shared<platform::desktop::Menu>();
    for (const Item& item : items) {
        if (item.id == 0) {
            menu->appendSeparator();
        } else {
            menu->appendCommand(static_cast<unsigned>(item.id), item.text);
        }
    }
    return menu;
}

} // namespace

std::shared_ptr<platform::desktop::Menu> loadPopup(int resourceId, int popup) {
    if (resourceId != kPopupMenuResource) {
        return nullptr;
    }
    switch (popup) {
    case kStudyListPopup:
        return build(kStudyItems);
    case kSeriesListPopup:
        return build(kSeriesItems);
    default:
        return nullptr;
    }
}

} // namespace clientmenus
