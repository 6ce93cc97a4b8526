/*
 * Turns record text into numbers through one shared template reader, with a function per number
 * type.
 */
#include "records/columns/RecordText.h"

#include "core/text/Numbers.h"

namespace records {

long long lenientInt(std::string_view text) {
    return util::readLeadingNumber<long long>(text);
}

double lenientDouble(std::string_view text) {
    return util::readLeadingNumber<double>(text);
}

} // namespace records
