#pragma once

#include <string>
#include <string_view>

namespace platform::db {

/// The text with each single quote doubled: the body of a SQL string literal.
std::string doubledQuotes(std::string_view text);

/// The text as a SQL string literal: in single quotes, its own doubled.
std::string stringLiteral(std::string_view text);

} // namespace platform::db
