#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QPushButton;
class StudyListHost;
class TargetListCtrl;

/// The target study list window: the studies the user collected from search results, with
/// Delete, Clear, Save, Save selected rows and Load (".uidl" files). Closing only hides it.
class TargetListDlg : public QWidget {
public:
    static constexpr int kDeleteId = 2100;
    static constexpr int kClearId = 2023;
    static constexpr int kSaveSelectedId = 32989;
    static constexpr int kSaveId = 2071;
    static constexpr int kLoadId = 2209;

    /// Asks for a file: save or open, the title, the filter ("List file(*.uidl)|*.uidl||")
    /// and the initial path; nothing when the user cancels.
    using PathChooser = std::function<std::optional<std::string>(
        bool save, const std::string& title, const std::string& filter, const std::string& initialPath)>;

    TargetListDlg(QWidget* parent, StudyListHost& host);
    /// Writes the window rectangle and the last path to the previous-value settings.
    ~TargetListDlg() override;

    /// Builds the window from the settings; true.
    bool create();
    /// Refills the list from the target list, numbered from 1.
    void refreshList();

    void deleteSelected();
    void clear();
    /// Replaces the target list with the studies of a chosen file; the old list stays when
    /// the file cannot be read.
    void load();
    /// Writes all rows, or only the selected ones, to a chosen file.
    void saveList(bool selectedOnly);

    void setPathChooser(PathChooser chooser) { m_chooser = std::move(chooser); }
    /// True while Load or Save runs a loop of its own (the file dialog, a box): the window
    /// must outlive it.
    bool isBusy() const { return m_busy > 0; }
    TargetListCtrl* listCtrl() const { return m_list; }
    QPushButton* button(int id) const;
    const std::string& lastOpenPath() const { return m_lastOpenPath; }

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Esc is the dialog's Cancel: it hides the window as closing does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Rows for the target list's studies, the sort flags left as the caller sets them.
    void insertRows();
    void emptyTargetList();

    StudyListHost& m_host;
    TargetListCtrl* m_list = nullptr;
    std::string m_lastOpenPath;
    PathChooser m_chooser;
    int m_busy = 0;
};
