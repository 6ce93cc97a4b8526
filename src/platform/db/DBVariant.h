#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::db {

/// A date and time as the driver returns it for date, time and timestamp columns.
struct DBTimestamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t fraction = 0; ///< nanoseconds
};

/// One fetched column value, typed by the default conversion of its SQL type.
struct DBVariant {
    enum Kind { Null, Bool, UChar, Short, Long, Single, Double, Date, String, Binary };

    Kind kind = Null;
    bool boolValue = false;
    unsigned char ucharValue = 0;
    std::int16_t shortValue = 0;
    std::int32_t longValue = 0;
    float singleValue = 0;
    double doubleValue = 0;
    DBTimestamp date;
    std::string text;                  ///< String: the bytes as the driver gave them
    std::vector<unsigned char> binary; ///< Binary: the raw bytes
};

} // namespace platform::db
