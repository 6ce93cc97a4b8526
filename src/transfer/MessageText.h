#pragma once

#include <initializer_list>
#include <string>

namespace transfer {

/// A message text by id with its "%s" placeholders filled in order by the values; the values
/// are never read as a format, so a "%" in a path or a peer's text stays as it is.
std::string messageWith(unsigned id, std::initializer_list<std::string> values);

} // namespace transfer
