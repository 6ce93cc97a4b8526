# Previews of documents and videos: poppler-cpp renders PDF pages, libavformat/libavcodec/
# libswscale decode and scale video frames. Those libraries (and the hundred-odd they bring)
# live in a module of their own that the program loads on its first preview, so that a start
# pays nothing for them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KY_PREVIEW REQUIRED IMPORTED_TARGET poppler-cpp libavformat libavcodec libswscale libavutil)
set(preview_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(kypreview MODULE ${preview_dir}/module/PdfPreview.cpp ${preview_dir}/module/VideoPreview.cpp
                             ${preview_dir}/module/PreviewModule.cpp ${preview_dir}/FitIntoBox.cpp
                             ${preview_dir}/../gfx/Bitmap.cpp)
target_include_directories(kypreview PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kypreview PRIVATE PkgConfig::KY_PREVIEW)
set_target_properties(kypreview PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_dependencies(ky_platform kypreview)
set_property(SOURCE ${preview_dir}/FilePreview.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             KY_PREVIEW_MODULE="$<TARGET_FILE:kypreview>")
