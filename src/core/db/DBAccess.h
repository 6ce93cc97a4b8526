#pragma once

#include <string>
#include <vector>

class DBResultReader;

/// What the settings stores ask of a database connection. The local database's DBManager
/// implements it; the stores stay below the database library and never link it.
/// Statements are Transact-SQL with "?" markers; params are bound to them in order, as text.
/// Every operation raises DBException on failure.
class DBAccess {
public:
    virtual ~DBAccess();

    /// Runs a query and feeds every row to the reader.
    virtual void select(const char* sql, const std::vector<std::string>& params, DBResultReader* reader) = 0;
    /// Runs a statement that returns no rows, retrying it up to maxRetries times, waitMs apart,
    /// while it fails on a lock time-out.
    virtual void execute(const char* sql, const std::vector<std::string>& params, int maxRetries,
                         int waitMs) = 0;
    /// Starts a transaction; true when the driver accepted it.
    virtual bool beginTrans() = 0;
    virtual bool commitTrans() = 0;
    /// Rolls the transaction back; never raises, false when it failed.
    virtual bool rollback() = 0;
};
