#pragma once

// The checks the local database's rows go through as the searches read them back: the rows
// of LocalStudy into study records (StudyListReader) and the rows of LocalImage into series
// and image records (SeriesImageListReader), as another program may have written them. Byte 0
// chooses the reader (bit 0: the images) and, for the images, whether a multi-frame image
// gets a record per frame (bit 1); the rest is the rows, apart by 0x1E, each of values apart
// by 0x1F. A study row read whole (as the driver's text rows give it) must make the record a
// row read value by value makes; an image must lie in a series of its own series UID and
// number, followed by no more frame records than a stored file can hold, and the frame records
// of all rows stop at the bound of one search.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/SeriesImageListReader.h"
#include "localdb/StudyListReader.h"
#include "records/columns/SeriesColumn.h"
#include "records/columns/StudyColumn.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

namespace fuzzharness {

constexpr char kLocalDbRowEnd = '\x1e';
constexpr char kLocalDbValueEnd = '\x1f';

/// The rows of the input, each a list of values.
inline std::vector<std::vector<std::string>> localDbRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find(kLocalDbRowEnd, begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::vector<std::string>& row = rows.emplace_back();
        const std::string_view line = text.substr(begin, end - begin);
        std::size_t value = 0;
        while (value <= line.size()) {
            std::size_t stop = line.find(kLocalDbValueEnd, value);
            if (stop == std::string_view::npos)
                stop = line.size();
            row.emplace_back(line.substr(value, stop - value));
            value = stop + 1;
        }
        begin = end + 1;
    }
    return rows;
}

/// The study rows as the search reads them (text rows) and value by value: the same records.
inline int checkLocalStudyRows(LocalDB& db, const std::vector<std::vector<std::string>>& rows) {
    StudyInfoList whole(true);
    StudyInfoList byValue(true);
    StudyListReader wholeReader(&db, &whole);
    StudyListReader valueReader(&db, &byValue);
    for (const auto& row : rows) {
        std::vector<std::string_view> texts(row.begin(), row.end());
        wholeReader.onRowBegin(static_cast<int>(row.size()));
        wholeReader.setRowTexts(texts);
        wholeReader.onRowEnd();
        valueReader.onRowBegin(static_cast<int>(row.size()));
        for (std::size_t i = 0; i < row.size(); ++i)
            valueReader.onColumn("", static_cast<int>(i), row[i]);
        valueReader.onRowEnd();
    }
    if (whole.size() != rows.size() || byValue.size() != rows.size())
        return 1;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        for (unsigned column = 0; column < StudyInfo::kColumnCount; ++column) {
            if (whole[n]->getValue(static_cast<int>(column)) !=
                byValue[n]->getValue(static_cast<int>(column)))
                return 2;
        }
        if (whole[n]->getLocalDB() != &db)
            return 3;
    }
    return 0;
}

/// The image rows of one study: every image in a series of its own UID and number, each
/// stored image followed by no more frame records than a file holds.
inline int checkLocalImageRows(LocalDB& db, const std::vector<std::vector<std::string>>& rows,
                               bool expandFrames) {
    StudyInfo study(kSourceLocalDatabase);
    study.setLocalDB(&db);
    study.setValue(StudyColumn::StudyIuid, "1.2.3");
    study.setValue(StudyColumn::CreateDate, "20240101");
    {
        SeriesImageListReader reader(&db, &study, expandFrames);
        reader.onResultBegin();
        for (const auto& row : rows) {
            reader.onRowBegin(static_cast<int>(row.size()));
            for (std::size_t i = 0; i < row.size(); ++i)
                reader.onColumn("", static_cast<int>(i), row[i]);
            reader.onRowEnd();
        }
        reader.onResultEnd();
    }
    std::size_t records = 0;
    for (unsigned i = 0; i < study.getChildCount(); ++i) {
        const auto* series = dynamic_cast<const SeriesInfo*>(study.getChild(i));
        if (series == nullptr)
            return 4;
        for (const ImageInfo* image : series->getImageList()) {
            if (image->getAttribute(ImageAttribute::SeriesInstanceUid) !=
                    series->getValue(SeriesColumn::SeriesIuid) ||
                image->getAttribute(ImageAttribute::SeriesNumber) !=
                    series->getValue(SeriesColumn::SeriesNumber))
                return 5;
            ++records;
        }
    }
    // A row makes an image only with its SOP Instance UID (its third value).
    std::size_t images = 0;
    for (const auto& row : rows)
        images += row.size() > 2 ? 1 : 0;
    const std::size_t framed = images * static_cast<std::size_t>(SeriesImageListReader::kMaxFrames);
    const std::size_t most =
        expandFrames ? std::min(framed, SeriesImageListReader::kMaxRecords + images) : images;
    return records < images || records > most ? 6 : 0;
}

/// 0 when the rows read held up, else the number of the check that failed.
inline int runLocalDbRowsInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const auto rows = localDbRows(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    LocalDB db(nullptr, nullptr);
    db.setStoreRoot("/store");
    return (selector & 1) != 0 ? checkLocalImageRows(db, rows, (selector & 2) != 0)
                               : checkLocalStudyRows(db, rows);
}

} // namespace fuzzharness
