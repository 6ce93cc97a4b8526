#pragma once

// The checks a QIDO-RS answer goes through: the DICOM JSON reader (the module simdjson is in)
// and the study reader above it. Only the reader's refusal (std::runtime_error) may come out of
// a read; every attribute's values must lie within the answer, every text must be readable, and
// each study the reader makes must be one item of the answer.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/DicomJsonAnswer.h"
#include "net/QIDOClient.h"
#include "records/study/StudyInfoList.h"

namespace fuzzharness {

/// Touches every byte of a text, so that a text outside the answer is a sanitizer report.
inline std::uint32_t touchText(std::string_view text) {
    std::uint32_t sum = 0;
    for (char c : text)
        sum += static_cast<unsigned char>(c);
    return sum;
}

/// 0 when the input held; 1 for a fault the sanitizers do not see themselves.
inline int runDicomJsonAnswerInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::size_t items = 0;
    try {
        const DicomJsonAnswer answer(body);
        items = answer.size();
        volatile std::uint32_t sink = 0;
        for (std::size_t i = 0; i < answer.size(); ++i) {
            const DicomJsonItem item = answer[i];
            for (const DicomJsonAttribute& attribute : item.attributes()) {
                sink = sink + touchText(attribute.tag);
                for (const DicomJsonValue& value : item.values(attribute.tag)) {
                    sink = sink + touchText(value.text);
                    for (int g = 0; g < DicomJsonValue::kGroupCount; ++g)
                        sink = sink + touchText(value.groups[g]);
                }
            }
        }
    } catch (const std::runtime_error&) {
        return 0; // refused: nothing more to check
    }
    const QIDOClient client(nullptr, "http://127.0.0.1/q");
    StudyInfoList list(true);
    try {
        const int made = client.readStudies(std::vector<QIDOAnswerPart>{body}, nullptr, list, nullptr);
        if (made < 0 || static_cast<std::size_t>(made) != items || list.size() != items)
            return 1;
    } catch (const std::runtime_error&) {
        return 1; // the answer read once must read again
    }
    return 0;
}

} // namespace fuzzharness
