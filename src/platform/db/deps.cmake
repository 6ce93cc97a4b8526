# ODBC through unixODBC's driver manager; the drivers (SQLite, PostgreSQL, FreeTDS) are loaded
# by it at run time from the connection string.
find_package(ODBC REQUIRED)
target_link_libraries(ky_platform PRIVATE ODBC::ODBC)
