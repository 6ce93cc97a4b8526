#pragma once

#include <functional>
#include <string>

#include "records/study/ImageInfoList.h"
#include "server/AnswerBounds.h"
#include "server/ZubHandler.h"

class CTagDic;
class ImageInfo;
class SeriesInfo;
class StudyInfo;

/// Builds the series and image records of one study from the rows of "SelectSeriesImage19":
/// fields 0-12 are series columns, 13-46 image attributes 0-33. Rows of one series must come
/// one after another; a series UID that returns after another series starts a new series.
class SeriesImageResultHandler : public ZubHandler {
public:
    explicit SeriesImageResultHandler(StudyInfo* study, bool thinSlice,
                                      answer_bounds::SeriesImageBounds bounds = {});
    ~SeriesImageResultHandler() override;

    void onResultBegin() override;
    void onRowBegin() override;
    void onField(ZubStream& stream, std::int32_t length) override;
    void onRowEnd() override;
    void onResultEnd() override;
    std::uint64_t answerByteLimit() const override { return answer_bounds::kMaxRecordAnswerBytes; }

    /// The mammography images, and the first image of each tomosynthesis object, whose DICOM
    /// header is fetched after the answer.
    const ImageInfoList& getHeaderList() const { return m_headerList; }

private:
    void imageField(int n, const std::string& text);
    void seriesField(const std::string& text);

    int m_column = 0;
    StudyInfo* m_study;
    SeriesInfo* m_series = nullptr;
    ImageInfo* m_image = nullptr;
    bool m_sameSeries = false;
    bool m_thinSlice;
    answer_bounds::SeriesImageBounds m_bounds;
    std::size_t m_seriesMade = 0;
    std::size_t m_imagesMade = 0;
    ImageInfoList m_headerList{false};
};

/// Reads the study's series and images from its image server (or ThinSlice server) and then
/// attaches the headers the handler listed; a failed header fetch calls the callback and tries
/// once more. A merged entry reads each merged study from its own server and copies their
/// series. False (with message 948 or 953 shown) when the study could not be read.
bool selectSeriesImage(const CTagDic* dictionary, StudyInfo* study, bool thinSlice, bool variant,
                       const std::string& where, const std::function<void(ImageInfo*)>& onHeaderFailure);
