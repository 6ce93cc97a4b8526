#pragma once

#include "core/db/DBResultReader.h"
#include "dicom/SFElementOBOW.h"

#include <cstddef>
#include <memory>
#include <string>

class ImageInfo;
class LocalDB;
class SeriesInfo;
class StudyInfo;

/// The row sink of the local image search: one image record per row, filled by position from
/// the 40 expressions of LocalDB::kSeriesImageSelect, pointed at its file in the store and
/// filed into the series of the study. Rows come grouped by series; a run of rows with one
/// series UID and number makes one series. At the end the study recounts its series.
class SeriesImageListReader : public DBResultReader {
public:
    SeriesImageListReader(LocalDB* owner, StudyInfo* study, bool expandFrames);
    ~SeriesImageListReader() override;

    /// The most frames a row may claim: what a stored file can hold (a row's count is only a
    /// number in the table); none for NULL, as the row says.
    static constexpr int kMaxFrames = static_cast<int>(SFElementOBOW::kMaxFrames);
    /// The most image and frame records one search makes, as many as a DICOMweb answer may
    /// give one image: a record costs some two kilobytes, and no study shown needs more.
    static constexpr std::size_t kMaxRecords = 100000;

    void onResultBegin() override {}
    void onResultEnd() override;
    void onRowBegin(int) override;
    void onRowEnd() override;
    void setColumn(int index, const std::string& value) override;

private:
    void setNumber(int index, const std::string& value);
    SeriesInfo* seriesFor(const ImageInfo& image);

    LocalDB* m_owner;
    bool m_expandFrames;
    StudyInfo* m_study;
    SeriesInfo* m_series = nullptr;
    std::string m_rowSeriesUid;
    std::string m_rowSeriesNumber;
    std::unique_ptr<ImageInfo> m_image;
    double m_windowWidth = 0;
    double m_windowLevel = 0;
    double m_offsetRow = 0;
    double m_offsetColumn = 0;
    std::size_t m_records = 0; ///< image and frame records made
};
