#include "server/AnswerBounds.h"

#include "core/streams/ZubStream.h"

namespace answer_bounds {

std::string bytesPassed(std::uint64_t limit) {
    return "The answer is larger than " + std::to_string(limit) + " bytes; it was not read further.";
}

void throwRecordsPassed(std::size_t limit, const char* kind) {
    throw ZubReadException("The answer holds more than " + std::to_string(limit) + " " + kind +
                           "; it was not read further.");
}

} // namespace answer_bounds
