#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/system/SubjectObserver.h"
#include "mainframe/FrameParts.h"

class ClientListHost;
class KyClientDoc;
class QWidget;
class SeriesView;
class StudyDialogs;
class Splitter2Wnd;
class StudyView;
class TargetListDlg;

/// The main window's client area: the study view above the series view in a splitter whose
/// lower pane keeps its height, and the target list window. The panes are views of the
/// document: they hear its update hints (101 a new study list, 102 another current study, 103
/// another current series, 104 the selection cleared). For the main window they are the study
/// list (selection by UID, next and previous) and the command targets of the study commands.
/// Their widgets are made at their first need (a hint, a request, a command, a view asked for),
/// not at start-up: a hidden client that nobody asks anything never draws a list.
class ClientPanes : public SubjectObserver, public FrameStudyList, public FramePanes {
public:
    /// The splitter's control id, the frame's first pane.
    static constexpr int kPaneId = 0xE900;

    ClientPanes(ClientListHost& host, KyClientDoc& document);
    ~ClientPanes() override;

    /// Runs once at the first need of the panes, before they are made: the main window makes
    /// its form there, which takes the panes' area.
    void setFirstUse(std::function<void()> firstUse) { m_firstUse = std::move(firstUse); }
    /// Whether the widgets have been made.
    bool isMade() const { return m_splitter != nullptr; }

    /// The widget holding both panes; the visible frame may take it as its central widget.
    QWidget* area();
    /// Hands the area over to a new owner (a frame's central widget).
    QWidget* releaseArea();
    /// Takes the area back before its owner goes.
    void adoptArea(QWidget* area) { m_area.reset(area); }
    StudyView* studyView();
    SeriesView* seriesView();
    TargetListDlg* targetListDlg() const { return m_targetList.get(); }
    /// Closes the target list window: the next show makes it anew, with the settings then. A
    /// window in a loop of its own (its file dialog, a box) is only hidden until that show.
    void dropTargetList();

    /// The panes build their controls; the series pane takes the height (at least 2 pixels).
    /// Before the panes are made only the height is kept, for when they are.
    void createControls(int seriesHeight);

    // ---- the document's hints ----
    void update(Subject* source, std::intptr_t parameter, int code) override;

    // ---- FrameStudyList ----
    int selectStudyByUID(const std::string& studyUid) override;
    int selectStudyByAccession(const std::string& accessionNumber) override;
    int selectNextStudy() override;
    int selectPrevStudy() override;
    bool refreshStudy(const std::string& studyUid) override;

    // ---- FramePanes ----
    bool onPaneCommand(unsigned id) override;
    bool paneCommandState(unsigned id, bool& enabled, bool& checked) override;
    std::vector<StudyInfo*> selectedStudies() override;
    std::vector<std::string> selectedStudyUids() override;
    void reselectStudies(std::vector<std::string> uids) override;
    void showTargetList(bool toggle) override;
    void recreateFilterBar() override;
    void setDestinationText(const std::string& text) override;
    void updateToolButtons() override;
    void activateStudyList() override;
    int seriesPaneHeight() const override;
    bool destinationButtonCorner(int& x, int& y) override;

    /// The series pane is the command target (its menu was the last one opened); otherwise
    /// the study pane is, unless the keyboard focus is in the series pane.
    void setSeriesActive(bool active) { m_seriesActive = active; }
    /// The study dialogs the study and series commands open; null: none.
    void setStudyDialogs(StudyDialogs* dialogs);

private:
    /// The one way to the widgets: runs the first-use hook, then makes them when still unmade.
    void ready();
    /// Makes the splitter with both views, their controls and the document's list controls.
    void make();
    bool seriesIsActive() const;
    /// The row showing the study of that UID; -1 when none.
    int rowOfStudy(const std::string& studyUid) const;

    ClientListHost& m_host;
    KyClientDoc& m_document;
    std::unique_ptr<QWidget> m_area;
    Splitter2Wnd* m_splitter = nullptr;
    StudyView* m_studyView = nullptr;
    SeriesView* m_seriesView = nullptr;
    std::unique_ptr<TargetListDlg> m_targetList;
    /// The window was dropped while in a loop of its own: the next show makes it anew.
    bool m_targetListDropped = false;
    bool m_seriesActive = false;
    std::function<void()> m_firstUse;
    StudyDialogs* m_studyDialogs = nullptr;
    /// The series pane's height, as createControls last gave it, and whether the controls wait
    /// for the panes to be made.
    int m_seriesHeight = 0;
    bool m_controlsWanted = false;
};
