#pragma once

// What one record stream answer of the image server may bring and become, as for the DICOMweb
// answers: the bytes of a search answer, and the records it may add. Each is far beyond a real
// result list; a row of one short field otherwise costs a record of kilobytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace answer_bounds {

/// The most bytes a record answer (search rows, not files or pixels) may bring.
constexpr std::uint64_t kMaxRecordAnswerBytes = std::uint64_t{128} << 20;
/// The most studies, series or other row records one answer may add.
constexpr std::size_t kMaxAnswerRecords = 100000;
/// The most image records one answer may add: a study of many thin-slice series stays far below.
constexpr std::size_t kMaxAnswerImages = 500000;

/// The records one series and image answer may add.
struct SeriesImageBounds {
    std::size_t series = kMaxAnswerRecords;
    std::size_t images = kMaxAnswerImages;
};

/// The text of an answer past its byte bound.
std::string bytesPassed(std::uint64_t limit);
/// The text of an answer past its record bound: more than limit records of its kind.
std::string recordsPassed(std::size_t limit, const char* kind);
/// Throws ZubReadException: the answer holds more than limit records of its kind.
[[noreturn]] void throwRecordsPassed(std::size_t limit, const char* kind);

} // namespace answer_bounds
