# Windows of other programs on the X display: xcb with its EWMH helpers. The helpers are linked
# from their archive, so that a start maps one library less (xcb itself comes with Qt).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KY_XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(KY_XCB_EWMH REQUIRED xcb-ewmh)
find_library(KY_XCB_EWMH_ARCHIVE NAMES libxcb-ewmh.a HINTS ${KY_XCB_EWMH_LIBRARY_DIRS} REQUIRED)
target_include_directories(ky_platform PUBLIC ${KY_XCB_EWMH_INCLUDE_DIRS})
target_link_libraries(ky_platform PUBLIC ${KY_XCB_EWMH_ARCHIVE} PkgConfig::KY_XCB)
