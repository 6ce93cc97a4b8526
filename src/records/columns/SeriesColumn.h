#pragma once

/// The 23 text columns of a series record (SeriesInfo), named after their keys in the series
/// column tables where they have one. "...Received" columns hold a value as its source sent it;
/// "...Display" columns are derived for the list. FieldN columns carry a field of the server's
/// series row that no code interprets.
enum class SeriesColumn : int {
    SeriesIuid = 0,
    SeriesNumber = 1,
    Bui = 2,
    ModalityReceived = 3,
    ProtocolName = 4,
    Field5 = 5,
    CreateDateTime = 6,
    UpdateDateTime = 7,
    SeriesDescription = 8,
    SeriesDate = 9,
    SeriesTime = 10,
    HasImageMarker = 11, ///< "0" or empty: the server holds no image
    Field12 = 12,
    Field13 = 13,
    SliceThickness = 14,
    ImageCount = 15,
    Modality = 16,
    Field17 = 17,
    SopExistsStatus = 18,
    AnnotationMark = 19,
    SeriesDateDisplay = 20,
    SeriesTimeDisplay = 21,
    SeriesDateTimeDisplay = 22,
};

/// The column's index in the record.
constexpr int columnIndex(SeriesColumn column) {
    return static_cast<int>(column);
}
