# Previews of documents and videos: poppler-cpp renders PDF pages, libavformat/libavcodec/
# libswscale decode and scale video frames. Those libraries (and the hundred-odd they bring)
# live in a module of their own that the program loads on its first preview, so that a start
# pays nothing for them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KY_PREVIEW REQUIRED IMPORTED_TARGET poppler-cpp libavformat libavcodec libswscale libavutil)
set(preview_dir ${CMAKE_CURRENT_LIST_DIR})
ky_loadable_module(kypreview
                   SOURCES ${preview_dir}/module/PdfPreview.cpp ${preview_dir}/module/VideoPreview.cpp
                           ${preview_dir}/module/PreviewModule.cpp ${preview_dir}/FitIntoBox.cpp
                           ${preview_dir}/../gfx/Bitmap.cpp
                   LIBS PkgConfig::KY_PREVIEW
                   LOADER ${preview_dir}/FilePreview.cpp DEFINE KY_PREVIEW_MODULE)
