#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shell/ProgressDlg.h"

class CTagDic;
class LogWriter;
class SFDicomFile;

/// Reads every file below the folders it is given, one folder at a time under a progress
/// dialog; a derived class says what becomes of each DICOM file read.
class DicomFileImportUtil {
public:
    /// readInPlace leaves pixel data in the files; lenient counts a file that is not DICOM, or
    /// an image without its pixels, as handled.
    DicomFileImportUtil(const CTagDic* dictionary, LogWriter* logger, bool readInPlace, bool lenient);
    virtual ~DicomFileImportUtil() = default;

    /// What became of the files read: handled, or skipped and why.
    struct Tally {
        int handled = 0;
        int notDicom = 0;
        int noPixelData = 0;
        /// Could not be opened when its turn came: no right to read it, or gone since the walk.
        int unreadable = 0;
        /// importFile said no.
        int refused = 0;
        /// Left unread after importFile stopped the reading.
        int unread = 0;
        int skipped() const { return notDicom + noPixelData + unreadable + refused; }
    };

    /// Every file of one study has been read and a file of another study follows.
    virtual void onStudyEnd(const std::string& studyUid, int imageCount);
    /// What to do with one file read; true when it was handled.
    virtual bool importFile(SFDicomFile& file, const std::string& path);

    void addPath(const std::string& path);
    /// Reads the files of each folder in the order added; false when the user cancelled a
    /// folder's dialog or importFile stopped the reading (the later files and folders are not
    /// read). A file that fails is skipped.
    bool import(const ProgressViewMaker& parent = {});
    /// The files of every folder read so far.
    const Tally& tally() const { return m_tally; }

    /// The regular files below a folder (links to them included): its own in name order, then
    /// each subfolder's the same way. Links to folders are not followed, so a loop of links ends.
    static void walk(const std::string& folder, std::vector<std::string>& files);

protected:
    /// From importFile: no file is read after this one (a failure that every later file would
    /// meet, such as a database that cannot be reached).
    void stopReading() { m_stopped = true; }

private:
    /// Reads batch item i; true unless importFile stopped the reading, so a failing file
    /// does not stop the dialog.
    bool readItem(int item);
    /// Where the file counts, and why it was skipped (empty when it was handled).
    std::pair<int Tally::*, std::string> readFile(const std::string& path);
    void skipped(const std::string& path, const std::string& reason);

    const CTagDic* m_dictionary;
    LogWriter* m_logger;
    bool m_readInPlace;
    bool m_lenient;
    std::string m_studyUid;
    int m_imageCount = 0;
    int m_skipped = 0;
    bool m_stopped = false;
    Tally m_tally;
    std::vector<std::string> m_batch;
    std::vector<std::string> m_folders;
};
