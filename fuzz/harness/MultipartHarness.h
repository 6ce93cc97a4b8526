#pragma once

// The checks a multipart answer of a DICOMweb server goes through (WADO-RS): the delimiter
// finder, fed the answer in pieces as it arrives, must report the places a plain search of the
// whole answer finds, and copy the answer unchanged on the way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/MultipartDelimiterFinder.h"

namespace fuzzharness {

/// A boundary holds at most 70 characters; one byte more lets the finder meet a longer one.
constexpr std::size_t kMultipartBoundaryChoices = 72;

/// Every offset where the delimiter of boundary starts in body, overlaps included; none for an
/// empty boundary.
inline std::vector<std::size_t> searchedDelimiters(const std::string& body, const std::string& boundary) {
    std::vector<std::size_t> places;
    if (boundary.empty())
        return places;
    const std::string delimiter = "\r\n--" + boundary;
    for (std::size_t at = body.find(delimiter); at != std::string::npos; at = body.find(delimiter, at + 1))
        places.push_back(at);
    return places;
}

/// 0 when the input held; 1 when the finder does not cover the answer, 2 for a copy that differs,
/// 3 for places that differ from the search. Byte 0 chooses the boundary's length, byte 1 the
/// piece size (0: the whole answer at once); the boundary and the answer follow.
inline int runMultipartInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t boundaryLength = data[0] % kMultipartBoundaryChoices;
    if (size - 2 < boundaryLength)
        return 0;
    const char* const text = reinterpret_cast<const char*>(data);
    const std::string boundary(text + 2, boundaryLength);
    const std::string body(text + 2 + boundaryLength, size - 2 - boundaryLength);
    const std::vector<std::size_t> expected = searchedDelimiters(body, boundary);
    for (const std::size_t piece : {data[1] == 0 ? body.size() : std::size_t{data[1]}, body.size()}) {
        for (const bool copy : {true, false}) {
            MultipartDelimiterFinder finder;
            finder.start(boundary);
            std::string copied(body.size(), '\0');
            for (std::size_t at = 0; at < body.size(); at += std::max<std::size_t>(piece, 1))
                finder.feed(body.data() + at, std::min(std::max<std::size_t>(piece, 1), body.size() - at),
                            copy ? copied.data() + at : nullptr);
            if (!boundary.empty() && !finder.covers(boundary, body.size()))
                return 1;
            if (copy && copied != body)
                return 2;
            if (finder.offsets() != expected)
                return 3;
        }
    }
    return 0;
}

} // namespace fuzzharness
