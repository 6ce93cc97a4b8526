#include "records/columns/RecordText.h"

#include "core/text/Numbers.h"

namespace records {

long long lenientInt(const std::string& text) {
    return util::readLeadingNumber<long long>(text);
}

double lenientDouble(const std::string& text) {
    return util::readLeadingNumber<double>(text);
}

} // namespace records
