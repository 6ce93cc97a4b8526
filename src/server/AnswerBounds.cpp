/*
 * Words the messages for answers that pass a byte or record bound, and throws the record message
 * as ZubReadException, so every caller names the limit the same way.
 */
#include "server/AnswerBounds.h"

#include "core/streams/ZubStream.h"

namespace answer_bounds {

std::string bytesPassed(std::uint64_t limit) {
    return "The answer is larger than " + std::to_string(limit) + " bytes; it was not read further.";
}

std::string recordsPassed(std::size_t limit, const char* kind) {
    return "The answer holds more than " + std::to_string(limit) + " " + kind + "; it was not read further.";
}

void throwRecordsPassed(std::size_t limit, const char* kind) {
    throw ZubReadException(recordsPassed(limit, kind));
}

} // namespace answer_bounds
