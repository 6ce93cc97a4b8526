#pragma once

// psqlODBC keeps a communication log of every statement (/tmp/psqlodbc_<program>_<user><pid>.log)
// for each process that loads it while its driver section says CommLog=1, as Debian's
// odbcinst.ini registers "PostgreSQL Unicode". A test process reads a driver list of its own
// instead, so that a run leaves no such file (with the tests' SQL) behind.

#include <string>

namespace kytest {

/// Points this process's unixODBC at a copy of the system's driver list (ODBCSYSINI) in which
/// every driver's CommLog and Debug are 0; the copy is made once per build tree. Call it before
/// the process's first connection through psqlODBC; programs it starts afterwards inherit it.
/// Nothing changes when the system has no driver list.
void quietOdbcDrivers();

/// The odbcinst.ini text with the value of every CommLog and Debug key 0, all else as it was.
std::string quietDriverList(const std::string& odbcinst);

/// The communication log psqlODBC would write for this process ("" when its name is unknown).
std::string ownPsqlOdbcLog();

} // namespace kytest
