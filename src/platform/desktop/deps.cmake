# The screen saver's state: the X server's MIT-SCREEN-SAVER extension through xcb, linked from
# its archive as the EWMH helpers are (xcb itself comes with Qt).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KY_XCB_SCREENSAVER REQUIRED xcb-screensaver)
find_library(KY_XCB_SCREENSAVER_ARCHIVE NAMES libxcb-screensaver.a HINTS ${KY_XCB_SCREENSAVER_LIBRARY_DIRS}
             REQUIRED)
target_include_directories(ky_platform PUBLIC ${KY_XCB_SCREENSAVER_INCLUDE_DIRS})
target_link_libraries(ky_platform PUBLIC ${KY_XCB_SCREENSAVER_ARCHIVE})
