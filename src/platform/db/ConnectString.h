#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform::db {

/// One "name=value" attribute of an ODBC connection string and the text it takes up (its
/// closing ";" included). A value in braces may hold ";".
struct ConnectAttribute {
    std::string name;
    std::string value;
    std::size_t begin = 0;
    std::size_t end = 0;
};

std::vector<ConnectAttribute> connectAttributes(const std::string& connectString);

/// The value of the first attribute of that name (any case); empty when there is none.
std::string connectAttribute(const std::string& connectString, const std::string& name);

/// The connection string without any attribute of that name (any case).
std::string withoutConnectAttribute(const std::string& connectString, const std::string& name);

/// The connection string without any attribute of that name (any case), with "name=value;"
/// after the others.
std::string withConnectAttribute(const std::string& connectString, const std::string& name,
                                 const std::string& value);

} // namespace platform::db
