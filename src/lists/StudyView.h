#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "lists/StudyViewRules.h"

class FilterWnd;
class RequestOption;
class StudyCommandHost;
class StudyDialogs;
class StudyListCtrl;
class StudyListHost;

/// The upper pane of the main window: the filter bar over the study list. It keeps the
/// current study in step with the selection, opens the selected studies in the viewer, steps
/// through the list for the viewer, and handles the list's own commands (show, select all,
/// filters, copy, add to the target list) and their enabling.
class StudyView : public QWidget {
public:
    static constexpr int kListId = 1000;
    static constexpr int kStudyMenu = 131;
    /// The search controller's hint: a new study list.
    static constexpr int kHintStudyList = 101;

    explicit StudyView(StudyListHost& host, QWidget* parent = nullptr);
    ~StudyView() override;

    /// (Re)builds the filter bar and the list.
    void createControls();
    /// Re-creates the filter bar alone and shows the list's filter description in it.
    bool recreateFilterWnd();
    void layoutControls();
    /// Refills the list and writes the count and the filter description.
    void refreshList();
    /// The search controller's update hint.
    void onUpdate(int hint);
    bool hasStudies() const;

    // Selection helpers.
    void getSelectedStudyUIDs(std::vector<std::string>& uids) const;
    /// Selects the studies again, the first UID focused; the UIDs found are taken out.
    void selectStudiesByUID(std::vector<std::string>& uids);
    int selectStudyByUID(const std::string& uid);
    /// Selects only that row and opens it in the viewer once the event loop runs.
    bool selectStudyAt(int index);
    int selectNextStudy();
    int selectPrevStudy();

    // Another program's search request, once its search has run.
    /// Opens the found studies that answer the request, or warns: 100 handled, 111 none.
    int openRequestedStudies(const RequestOption& request, int maxOpen, int mode);
    /// The newest study of the one patient the list holds: 100, or 111 (two patients ask the
    /// main window to come forward).
    int openLatestStudy();
    /// The request's items as the warnings show them, one line each.
    std::string describeRequest(const RequestOption& request) const;

    /// Runs a command of the view's own; false for any other.
    bool onCommand(int command);
    studyview::CommandState commandState(int command) const;
    /// The filter bar's text: the list's quick filter.
    void onTextFilter(const std::string& text);
    /// The context menu at the list position (viewport coordinates).
    void onListRightClick(const QPoint& position);
    int clickedColumn() const { return m_clickedColumn; }

    /// The study dialogs the commands open; the application installs them (null: none, the
    /// commands that need one do nothing).
    void setDialogs(StudyDialogs* dialogs) { m_dialogs = dialogs; }
    StudyDialogs* dialogs() const { return m_dialogs; }
    /// What the study commands need of the application (null: none, the commands that need it
    /// do nothing).
    void setCommandHost(StudyCommandHost* host) { m_commands = host; }

    StudyListCtrl* listCtrl() const { return m_list.get(); }
    FilterWnd* filterBar() const { return m_filterBar.get(); }
    /// A step to the viewer is waiting to open.
    bool isShowPending() const { return m_showPending; }

protected:
    void resizeEvent(QResizeEvent* event) override;

    // The study commands on the selected studies.
    /// The DICOM save tool: download false is command 32795, true command 32909.
    void onDicomSave(bool download);
    void onDeleteStudies();
    /// The reading judgement of commands 32918 to 32922.
    void onReadJudge(int command);
    /// A viewer state file's annotations into the selected local study's annotation files,
    /// and their deletion.
    void onLoadAnnotations();
    void onDeleteAnnotations();
    /// The tumour-response judgement: the cycle dialog, deleting and exporting the results.
    void onEditCycle();
    void onDeleteJudgeResults();
    void onJudgeCsv();
    /// The comment and reading request dialogs on image-server studies.
    void onComment();
    void onReadingRequest();
    /// Links the selected patient to another patient ID, or removes its links.
    void onLinkPatient();
    /// Opens the local store folder of each selected study on the desktop.
    void onOpenFolder();
    /// Writes the list as shown into a CSV file the user chooses (the main window's command
    /// 32789).
    void saveCsv();

private:
    class RequestedRows;

    void makeFilterBar();
    void onShow();
    void onSelectAll();
    void onFilterByItem();
    void onFilterByDate();
    void onClearFilter();
    void onCopyItem();
    void onAddTargetList();
    /// The current study follows the selection: the study of a single selected row, else none.
    void updateCurrentStudy();
    void selectionChanged();
    /// Selects and focuses only that row (-1: none) and scrolls it into view.
    void selectOnly(int row);
    int firstSelectedRow() const;
    /// The row that shows the study now, likely first; -1 when it left the list.
    int rowOf(const StudyInfo* study, int likely) const;
    /// The studies of the selected rows in list order.
    std::vector<StudyInfo*> selectedStudies() const;
    /// The single selected study when it comes from the local database, its series loaded;
    /// null (after message 2896 for a study of another source) otherwise.
    StudyInfo* selectedLocalStudy();
    /// The dialogs for image-server studies only: the studies, or false after the message.
    bool serverStudiesOnly(std::vector<StudyInfo*>& studies, unsigned message) const;
    StudyInfo* studyAt(int row) const;

    StudyListHost& m_host;
    StudyDialogs* m_dialogs = nullptr;
    StudyCommandHost* m_commands = nullptr;
    std::unique_ptr<FilterWnd> m_filterBar;
    int m_filterBarHeight = 0;
    std::unique_ptr<StudyListCtrl> m_list;
    int m_clickedColumn = -1;
    bool m_selectionPending = false;
    bool m_showPending = false;
};
