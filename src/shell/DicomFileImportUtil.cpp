/*
 * Walks each added folder into a sorted batch of paths, then reads the batch item by item under a
 * modal progress dialog. Each path is opened, classified and, if usable, passed to the virtual
 * importFile; the outcome selects one counter of the tally. The current study UID and its image
 * count persist from file to file and from folder to folder, which is how a change of study is
 * noticed. The tally also runs across folders, while the skipped count in the log line starts
 * again with each.
 */
#include "shell/DicomFileImportUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"

namespace {

// An empty path stays empty, so it lists nothing; a slash added to it would make it the root of
// the file system.
std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

/// Why the file cannot be opened for reading, or no error when it can.
std::error_code importOpenError(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, should one have taken
    // the file's place since the walk.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {errno, std::system_category()};
    }
    ::close(fd);
    return {};
}

} // namespace

DicomFileImportUtil::DicomFileImportUtil(const CTagDic* dictionary, LogWriter* logger, bool readInPlace,
                                         bool lenient)
    : m_dictionary(dictionary), m_logger(logger), m_readInPlace(readInPlace), m_lenient(lenient) {}

void DicomFileImportUtil::onStudyEnd(const std::string&, int) {}

// Accepts every file, so without an override each readable one counts as handled and as an image
// of its study.
bool DicomFileImportUtil::importFile(SFDicomFile&, const std::string&) {
    return true;
}

void DicomFileImportUtil::addPath(const std::string& path) {
    m_folders.push_back(path);
}

bool DicomFileImportUtil::import(const ProgressViewMaker& parent) {
    for (const std::string& folder : m_folders) {
        m_batch.clear();
        walk(withSlash(folder), m_batch);
        // A folder without files gets neither a dialog nor a log line.
        if (m_batch.empty()) {
            continue;
        }
        m_skipped = 0;
        ProgressDlg dialog(parent ? parent() : nullptr);
        dialog.setTask(util::getMessage(msg::kReadingImages), static_cast<int>(m_batch.size()), this,
                       [](int item, void* context) {
                           return static_cast<DicomFileImportUtil*>(context)->readItem(item);
                       });
        const int result = dialog.doModal();
        // The file that stopped the reading was read; none after it.
        const int read = m_stopped ? dialog.stopIndex() + 1 : static_cast<int>(m_batch.size());
        if (m_logger != nullptr) {
            m_logger->writeFormat(LOG_MESSAGE, "DICOM file import of %s: %d skipped of %d read",
                                  folder.c_str(), m_skipped, read);
        }
        // With 10 files and a stop at index 3, read is 4 and 6 count as unread. Folders still to
        // come are not included, as they have not been walked.
        if (m_stopped) {
            m_tally.unread += static_cast<int>(m_batch.size()) - read;
        }
        if (result != ProgressDlg::kIdOk) {
            return false;
        }
    }
    return true;
}

void DicomFileImportUtil::walk(const std::string& folder, std::vector<std::string>& files) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    // Linux lists a folder in no stable order: names are taken in byte order.
    std::vector<std::string> ownFiles;
    std::vector<std::string> subfolders;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // is_directory follows links, so this catches links to folders only; a link to a regular
        // file passes on to the test below.
        if (entry.is_symlink(error) && entry.is_directory(error)) {
            continue;
        }
        if (entry.is_directory(error)) {
            subfolders.push_back(folder + name + '/');
        } else if (entry.is_regular_file(error)) {
            // A FIFO, socket or device would hold the worker in its open, and Cancel with it.
            ownFiles.push_back(folder + name);
        }
    }
    std::sort(ownFiles.begin(), ownFiles.end());
    // The names already carry their slash, which takes part in the order: "a-b/" comes before
    // "a/", since '-' sorts below '/'.
    std::sort(subfolders.begin(), subfolders.end());
    files.insert(files.end(), ownFiles.begin(), ownFiles.end());
    for (const std::string& subfolder : subfolders) {
        walk(subfolder, files);
    }
}

bool DicomFileImportUtil::readItem(int item) {
    const std::string& path = m_batch[static_cast<std::size_t>(item)];
    const auto [counter, reason] = readFile(path);
    // The counter is a pointer to a member of Tally, so exactly one count rises per file.
    ++(m_tally.*counter);
    if (!reason.empty()) {
        skipped(path, reason);
    }
    return !m_stopped;
}

std::pair<int DicomFileImportUtil::Tally::*, std::string>
DicomFileImportUtil::readFile(const std::string& path) {
    const std::pair<int Tally::*, std::string> handled{&Tally::handled, {}};
    SFDicomFile file(m_dictionary);
    if (!file.open(m_logger, path, m_readInPlace, nullptr)) {
        // A file the user may not read is no proof that it is not DICOM: say which it was.
        if (const std::error_code error = importOpenError(path)) {
            // Tested before the lenient rule: an unreadable file is reported as skipped even in
            // lenient mode.
            return {&Tally::unreadable, "cannot be read: " + error.message()};
        }
        // A file passed over leniently counts as handled but never reaches importFile or the
        // study's image count.
        return m_lenient ? handled : std::pair{&Tally::notDicom, std::string("not a DICOM file")};
    }
    // Only a file with rows or columns claims to be an image; an object with neither, such as a
    // report, goes on to importFile.
    if (!file.hasPixelData() && (file.getUShort(tags::kRows) != 0 || file.getUShort(tags::kColumns) != 0)) {
        return m_lenient ? handled
                         : std::pair{&Tally::noPixelData, std::string("an image without pixel data")};
    }
    const std::string studyUid = file.getString(tags::kStudyInstanceUID);
    // Files A, A, B give onStudyEnd(A, 2) before importFile sees B. A study whose files are not
    // adjacent is ended more than once, and the last study gets no call from here.
    if (studyUid != m_studyUid) {
        if (!m_studyUid.empty()) {
            onStudyEnd(m_studyUid, m_imageCount);
        }
        m_studyUid = studyUid;
        m_imageCount = 0;
    }
    if (!importFile(file, path)) {
        return {&Tally::refused, std::string("refused")};
    }
    // Refused files are left out, so onStudyEnd receives the number of accepted ones.
    ++m_imageCount;
    return handled;
}

void DicomFileImportUtil::skipped(const std::string& path, const std::string& reason) {
    ++m_skipped;
    if (m_logger != nullptr) {
        m_logger->writeFormat(LOG_WARNING, "DICOM file import skips %s: %s", path.c_str(), reason.c_str());
    }
}
