#include "platform/db/internal/OdbcLibrary.h"

#include "platform/os/DynamicLibrary.h"

namespace platform::db::internal {

namespace {

constexpr const char* kOdbcLibraryName = "libodbc.so.2";
// The installer library, which drivers (the SQLite one among them) open and close again around
// each look-up of a data source. Held open for the run, it is never unloaded with the settings
// cache it keeps, which the leak checker would count as lost.
constexpr const char* kOdbcInstallerLibraryName = "libodbcinst.so.2";

void fillOdbcEntries(LibraryEntries& table, OdbcLibrary& entries) {
    table.entry("SQLAllocHandle", entries.allocHandle)
        .entry("SQLBindCol", entries.bindCol)
        .entry("SQLBindParameter", entries.bindParameter)
        .entry("SQLColAttribute", entries.colAttribute)
        .entry("SQLDescribeCol", entries.describeCol)
        .entry("SQLDisconnect", entries.disconnect)
        .entry("SQLDriverConnect", entries.driverConnect)
        .entry("SQLEndTran", entries.endTran)
        .entry("SQLExecDirect", entries.execDirect)
        .entry("SQLFetch", entries.fetch)
        .entry("SQLFetchScroll", entries.fetchScroll)
        .entry("SQLFreeHandle", entries.freeHandle)
        .entry("SQLFreeStmt", entries.freeStmt)
        .entry("SQLGetData", entries.getData)
        .entry("SQLGetDiagRec", entries.getDiagRec)
        .entry("SQLGetInfo", entries.getInfo)
        .entry("SQLGetStmtAttr", entries.getStmtAttr)
        .entry("SQLNumResultCols", entries.numResultCols)
        .entry("SQLSetConnectAttr", entries.setConnectAttr)
        .entry("SQLSetEnvAttr", entries.setEnvAttr)
        .entry("SQLSetPos", entries.setPos)
        .entry("SQLSetStmtAttr", entries.setStmtAttr);
}

void fillEntriesHoldingInstaller(LibraryEntries& table, OdbcLibrary& entries) {
    std::string reason; // without it the drivers open it themselves, as before
    loadSystemLibrary(kOdbcInstallerLibraryName, reason);
    fillOdbcEntries(table, entries);
}

const OpenedEntryTable<OdbcLibrary>& openedOdbcLibrary() {
    return openedEntryTable<OdbcLibrary>(
        kOdbcLibraryName, "the ODBC driver manager could not be loaded: ", fillEntriesHoldingInstaller);
}

} // namespace

const OdbcLibrary* odbcLibrary() {
    return openedOdbcLibrary().table();
}

const std::string& odbcLoadError() {
    return openedOdbcLibrary().reason();
}

} // namespace platform::db::internal
