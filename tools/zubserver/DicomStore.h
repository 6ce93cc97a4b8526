#pragma once

#include <map>
#include <string>
#include <vector>

namespace zub {

class Database;

/// One stored image: its DICOM file under <data>/dicom/ and what the server keeps beside it.
struct StoredImage {
    std::string sopUid;
    std::string studyUid;
    std::string seriesUid;
    std::string path;              ///< absolute
    std::string anyPath;           ///< the relative path "getAnyPath" names it by; empty: not offered
    std::string compression = "0"; ///< the server's compression code of its renditions
    int frames = 1;
};

/// The DICOM files under <data>/dicom/, read with DCMTK into the study, series and image tables
/// (a file is read once; new files are picked up at the next request), and the image cuts the
/// image functions serve: the header, one frame's raw bytes and JPEG renditions made by DCMTK's
/// tools (or a JPEG 2000 codestream placed beside the store by a test).
class DicomStore {
public:
    DicomStore(Database& database, std::string dataFolder);

    /// Reads the files not read yet.
    void refresh();
    /// The image of a study; false when the store does not hold it.
    bool find(const std::string& studyUid, const std::string& sopUid, StoredImage& image);
    /// The image a relative path names; false for a path that leaves the DICOM folder or that no
    /// stored image has.
    bool findByAnyPath(const std::string& anyPath, StoredImage& image);
    /// The images of a study in series and instance order.
    std::vector<StoredImage> studyImages(const std::string& studyUid);

    /// The whole file.
    std::string wholeFile(const StoredImage& image) const;
    /// The file without its pixel data, as a Part 10 file.
    std::string header(const StoredImage& image);
    /// The bytes of one frame as the file stores them (native slice or encapsulated fragment).
    std::string rawFrame(const StoredImage& image, int frame) const;
    /// A rendition of one frame: 8-bit JPEG (code 0), 12-bit JPEG (1), JPEG-LS (2, or the test's
    /// JPEG 2000 codestream <data>/j2k/<sop>.<frame>.j2k when present); thumbnail: scaled to
    /// 128 columns (code 0 only).
    std::string rendition(const StoredImage& image, int frame, bool thumbnail);
    /// The 47 fields of the series-image row of the image.
    std::vector<std::string> seriesImageRow(const StoredImage& image) const;

    const std::string& dicomFolder() const { return m_dicomFolder; }

private:
    void readFile(const std::string& path);
    std::string cacheFile(const std::string& name) const { return m_cacheFolder + name; }
    /// Compresses the file with a DCMTK tool once, into the cache.
    std::string compressedCopy(const StoredImage& image, const std::string& tool, const std::string& option);

    Database& m_database;
    std::string m_dataFolder;
    std::string m_dicomFolder;
    std::string m_cacheFolder;
    std::map<std::string, long long> m_seen; ///< path -> modification time read
};

/// Runs a program with an argument vector (never a shell); true when it exited with 0.
bool runProgram(const std::vector<std::string>& argv);

} // namespace zub
