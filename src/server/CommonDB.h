#pragma once

// The common-database mode: a main server whose patients live in a shared database takes other
// template names, another function name and WHERE texts written for the shared schema. The
// applies flag is always ZubRequester::isMainServer of the requester in use; the mode also needs
// the server option USE_COMMONDB (util::isUseCommonDB).

#include <string>

/// True when the mode applies to a request of a requester with that flag.
bool isCommonDBRequest(bool applies);
/// The request text, mapped to its common-database template in the mode.
std::string getSqlTemplate(const std::string& request, bool applies);
/// "sqlminus_common" for "sqlminus" in the mode, else the name itself.
std::string getSqlFunctionName(const std::string& function, bool applies);
/// The WHERE text rewritten for the shared schema in the mode (quotes doubled), else a copy.
std::string convertWhereForCommonDB(const std::string& where, bool applies);
