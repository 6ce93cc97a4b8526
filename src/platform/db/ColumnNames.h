#pragma once

#include <string>
#include <vector>

namespace platform::db {

/// Column names of the connected databases' tables as their schema spells them. PostgreSQL
/// reports the names of unquoted columns in lower case; a result column is reported in the
/// spelling registered here (or written in the statement) instead, so that readers keyed by
/// name agree on every database.
void registerColumnNames(const std::vector<std::string>& names);

/// The spelling of a reported name: a word of the statement equal to it regardless of case,
/// else a registered name, else the name as reported.
std::string spelledColumnName(const std::string& reported, const std::string& statement);

/// Whether the statement gives the reported name as an alias ("AS name").
bool isAliasIn(const std::string& reported, const std::string& statement);

} // namespace platform::db
