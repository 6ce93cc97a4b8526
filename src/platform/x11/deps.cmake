# Windows of other programs on the X display: xcb with its EWMH helpers.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KY_XCB_EWMH REQUIRED IMPORTED_TARGET xcb xcb-ewmh)
target_link_libraries(ky_platform PUBLIC PkgConfig::KY_XCB_EWMH)
