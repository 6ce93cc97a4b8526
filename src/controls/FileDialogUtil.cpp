/*
 * Shows Qt's own file and folder dialogs behind an interface of flags, '|'-separated filters and
 * numeric results, 1 for accepted and 2 for cancelled. FileDialogUtil::doModal clears the results
 * of the previous run, sets up the dialog, runs it and stores the choice, which getPathName then
 * reads. The folder dialog keeps its choice in m_path alone.
 */
#include "controls/FileDialogUtil.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "controls/StandardButtons.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"

namespace {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
// Without a parent the active window owns the dialog; the result is null when there is none.
QWidget* ownerOr(QWidget* parent) {
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

FileDialogUtil::FileDialogUtil(QWidget* parent) : m_parent(parent) {}

// Takes the parts in pairs of description and patterns: "Images|*.bmp;*.jpg|All|*.*" gives "Images
// (*.bmp *.jpg)" and "All (*.*)". An empty description ends the list, and a last part without a
// partner is dropped.
QStringList FileDialogUtil::nameFilters(const std::string& filter) {
    QStringList out;
    const QStringList parts = QString::fromStdString(filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // A description that already ends with its patterns in parentheses serves as it is.
        const QString tail = "(" + patterns + ")";
        out << (parts[i].endsWith(tail) ? parts[i] : parts[i] + " " + tail);
    }
    return out;
}

int FileDialogUtil::doModal(int flags, const std::string& title, const std::string& filter, int filterIndex,
                            const std::string& initialPath, const std::string& defaultExtension) {
    // The dialog is modal to the parent, which keeps the parent from input as disabling it
    // would (a disabled parent would disable the dialog with it in Qt).
    QWidget* parent = ownerOr(m_parent);
    m_paths.clear();
    m_path.clear();
    m_errorText.clear();
    m_errorCode = 0;

    QFileDialog dialog(parent, QString::fromStdString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(standardButtonCaption(kIdCancel)));
    dialog.setAcceptMode((flags & Save) ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode((flags & Save)                ? QFileDialog::AnyFile
                       : (flags & MultipleSelection) ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
    const QStringList filters = nameFilters(filter);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1; a value outside the list leaves the dialog's own choice of
    // filter.
    if (filterIndex >= 1 && filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[filterIndex - 1]);
    }
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
    const QFileInfo initial(QString::fromStdString(initialPath));
    // An existing folder is only opened. Any other path is split, so "/data/a.txt" opens "/data"
    // with "a.txt" as the chosen name.
    if (!initialPath.empty() && initial.isDir()) {
        dialog.setDirectory(initial.absoluteFilePath());
    } else if (!initialPath.empty()) {
        dialog.setDirectory(initial.absolutePath());
        dialog.selectFile(initial.fileName());
    }
    // The dialog may change the process's current directory; keep it.
    const QString current = QDir::currentPath();
    const int result = dialog.exec() == QDialog::Accepted ? kIdOk : kIdCancel;
    QDir::setCurrent(current);

    if (result == kIdOk) {
        const QStringList chosen = dialog.selectedFiles();
        // With multiple selection m_paths receives the full paths and m_path only their folder
        // with a closing "/"; otherwise m_path is the whole file path and m_paths stays empty.
        // Save takes precedence over MultipleSelection, as it does for the file mode above.
        if ((flags & MultipleSelection) && !(flags & Save)) {
            for (const QString& file : chosen) {
                m_paths.push_back(file.toStdString());
            }
            if (!chosen.isEmpty()) {
                m_path = QFileInfo(chosen.front()).absolutePath().toStdString() + "/";
            }
        } else if (!chosen.isEmpty()) {
            m_path = chosen.front().toStdString();
        }
    } else {
        // A common dialog error without a code of its own, which a cancel reports too.
        m_errorCode = 0;
        m_errorText = util::getMessage(msg::kCommonDialogError);
    }
    return result;
}

// Index 0 also serves a single selection, where m_paths is empty and the path is in m_path. An
// index out of range gives an empty string.
std::string FileDialogUtil::getPathName(int index) const {
    if (index == 0 && m_paths.empty()) {
        return m_path;
    }
    return index >= 0 && static_cast<std::size_t>(index) < m_paths.size() ? m_paths[index] : std::string();
}

int FolderDialogUtil::doModal(const std::string& startFolder, const std::string& title) {
    // Set before the dialog runs, so that after a cancel the path is still the start folder.
    m_path = startFolder;
    QFileDialog dialog(ownerOr(m_parent), QString::fromStdString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(standardButtonCaption(kIdCancel)));
    dialog.setFileMode(QFileDialog::Directory);
    if (!startFolder.empty()) {
        dialog.setDirectory(QString::fromStdString(startFolder));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return 2;
    }
    m_path = dialog.selectedFiles().front().toStdString();
    return 1;
}
