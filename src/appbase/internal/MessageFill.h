#pragma once

#include <string>

namespace appbase_detail {

/// The message of the id in the current language with its "%s" items filled in order.
std::string fillMessage(unsigned id, const std::string& first);
std::string fillMessage(unsigned id, const std::string& first, const std::string& second);

} // namespace appbase_detail
