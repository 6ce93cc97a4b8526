#include "platform/db/internal/OdbcLibrary.h"

#include "platform/os/DynamicLibrary.h"

namespace platform::db::internal {

namespace {

constexpr const char* kOdbcLibraryName = "libodbc.so.2";

std::string g_odbcLoadError;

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

bool openOdbcLibrary(OdbcLibrary& entries) {
    if (!openEntryTable(kOdbcLibraryName, entries, fillOdbcEntries, g_odbcLoadError)) {
        g_odbcLoadError = "the ODBC driver manager could not be loaded: " + g_odbcLoadError;
        return false;
    }
    return true;
}

} // namespace

const OdbcLibrary* odbcLibrary() {
    static OdbcLibrary entries{};
    static const bool loaded = openOdbcLibrary(entries);
    return loaded ? &entries : nullptr;
}

const std::string& odbcLoadError() {
    odbcLibrary();
    return g_odbcLoadError;
}

} // namespace platform::db::internal
