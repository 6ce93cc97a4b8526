#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

/// Runs the open or save dialog, keeps the chosen path or paths and turns anything but OK
/// into an error code and a message text.
class FileDialogUtil {
public:
    enum Flags { Save = 2, MultipleSelection = 4 };

    explicit FileDialogUtil(QWidget* parent = nullptr);

    /// filter in MFC's form: "CSV file (*.csv)|*.csv||"; filterIndex counts from 1. Returns
    /// IDOK (1) or IDCANCEL (2). The process's current directory is kept.
    int doModal(int flags, const std::string& title, const std::string& filter, int filterIndex,
                const std::string& initialPath, const std::string& defaultExtension);
    /// The single path for index 0 without a list, else the list entry (empty out of range).
    std::string getPathName(int index) const;
    /// With multiple selection: the folder of the selection, ending in "/".
    const std::string& path() const { return m_path; }
    const std::vector<std::string>& paths() const { return m_paths; }
    int errorCode() const { return m_errorCode; }
    const std::string& errorText() const { return m_errorText; }

    /// MFC filter text to Qt name filters ("desc (patterns)").
    static QStringList nameFilters(const std::string& filter);

private:
    QPointer<QWidget> m_parent;
    std::string m_path;
    std::vector<std::string> m_paths;
    int m_errorCode = 0;
    std::string m_errorText;
};

/// Runs the folder picker, opening at a start folder, and keeps the chosen folder.
class FolderDialogUtil {
public:
    explicit FolderDialogUtil(QWidget* parent = nullptr) : m_parent(parent) {}

    /// 1 when a folder was chosen, 2 when the user cancelled.
    int doModal(const std::string& startFolder, const std::string& title);
    /// The chosen folder, or the start folder after a cancel.
    const std::string& getPath() const { return m_path; }

private:
    QPointer<QWidget> m_parent;
    std::string m_path;
};
