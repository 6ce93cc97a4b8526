#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace platform::db::internal {

/// The entries of unixODBC's driver manager that the connection calls. The manager (with the
/// libraries under it) is opened at the first connection, not by the program's loader, so that
/// a start that opens no database maps none of it.
struct OdbcLibrary {
    decltype(&::SQLAllocHandle) allocHandle;
    decltype(&::SQLBindCol) bindCol;
    decltype(&::SQLBindParameter) bindParameter;
    decltype(&::SQLColAttribute) colAttribute;
    decltype(&::SQLDescribeCol) describeCol;
    decltype(&::SQLDisconnect) disconnect;
    decltype(&::SQLDriverConnect) driverConnect;
    decltype(&::SQLEndTran) endTran;
    decltype(&::SQLExecDirect) execDirect;
    decltype(&::SQLFetch) fetch;
    decltype(&::SQLFetchScroll) fetchScroll;
    decltype(&::SQLFreeHandle) freeHandle;
    decltype(&::SQLFreeStmt) freeStmt;
    decltype(&::SQLGetData) getData;
    decltype(&::SQLGetDiagRec) getDiagRec;
    decltype(&::SQLGetInfo) getInfo;
    decltype(&::SQLGetStmtAttr) getStmtAttr;
    decltype(&::SQLNumResultCols) numResultCols;
    decltype(&::SQLSetConnectAttr) setConnectAttr;
    decltype(&::SQLSetEnvAttr) setEnvAttr;
    decltype(&::SQLSetPos) setPos;
    decltype(&::SQLSetStmtAttr) setStmtAttr;
};

/// The driver manager, opened once on first use; null when it cannot be, and then
/// odbcLoadError says why in the loader's words.
const OdbcLibrary* odbcLibrary();
const std::string& odbcLoadError();
/// The entries, for code that holds an ODBC handle: a handle exists only once the manager is
/// loaded.
inline const OdbcLibrary& odbc() {
    return *odbcLibrary();
}

} // namespace platform::db::internal
