# ODBC through unixODBC's driver manager; the drivers (SQLite, PostgreSQL, FreeTDS) are loaded
# by it at run time from the connection string. The manager itself is opened at the first
# connection (internal/OdbcLibrary), not linked: only its headers are used here.
find_package(ODBC REQUIRED)
target_include_directories(ky_platform PRIVATE $<TARGET_PROPERTY:ODBC::ODBC,INTERFACE_INCLUDE_DIRECTORIES>)
