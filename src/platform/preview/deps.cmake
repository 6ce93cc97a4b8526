# Previews of documents and videos: poppler-cpp renders PDF pages, libavformat/libavcodec/
# libswscale decode and scale video frames.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KY_PREVIEW REQUIRED IMPORTED_TARGET poppler-cpp libavformat libavcodec libswscale libavutil)
target_link_libraries(ky_platform PRIVATE PkgConfig::KY_PREVIEW)
