#pragma once

#include <string>
#include <vector>

class CTagDic;
class SFDicomFile;

namespace kybench {

/// The built-in dictionary our reader and writer take, loaded once.
const CTagDic* dictionary();

/// A private folder under /tmp, removed with its contents when the object ends.
class ScratchFolder {
public:
    /// `prefix` names the folder ("ky-dicom-bench" makes /tmp/ky-dicom-bench-XXXXXX).
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// The folder's path with a trailing slash.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

/// Fills `file` with slice `index` of a synthetic head CT series: the patient, study, series and
/// image elements a scanner writes (a sequence of three references among them) and a side x side
/// 12-bit image, the slice 5 mm above the one before.
void fillSyntheticCt(SFDicomFile& file, int index, int side);

/// The SOP instance UID of slice `index`.
std::string syntheticCtSopUid(int index);

/// Writes slices 0 to count - 1 of side x side into `folder` as "<index>.dcm"; the paths in order.
/// Throws std::runtime_error when a file cannot be written.
std::vector<std::string> writeSyntheticCtSeries(const std::string& folder, int count, int side);

} // namespace kybench
