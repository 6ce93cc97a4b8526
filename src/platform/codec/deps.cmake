# The codecs: libjpeg-turbo for 8-bit JPEG and the JPEG writer, DCMTK's IJG libraries for 12-bit
# and lossless JPEG, CharLS for JPEG-LS and OpenJPEG for JPEG 2000 (RLE is our own).
find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(DCMTK REQUIRED CONFIG)
pkg_check_modules(KY_OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(KY_CHARLS REQUIRED IMPORTED_TARGET charls)
# Those three are opened at the first frame that needs them (internal/CodecLibraries), not
# linked: a start then maps none of them. Only their headers are used here.
foreach(codec_library JPEG::JPEG PkgConfig::KY_OPENJPEG PkgConfig::KY_CHARLS)
    target_include_directories(ky_platform PRIVATE $<TARGET_PROPERTY:${codec_library},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()

# DCMTK's decoders (and the thirty-odd libraries under dcmjpeg) form a module that the program
# loads at the first frame that needs them (module/DcmtkJpegDecoders.h); a start maps none of it.
set(codec_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(kydcmtkjpeg MODULE ${codec_dir}/module/DcmtkJpegModule.cpp)
target_include_directories(kydcmtkjpeg PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kydcmtkjpeg PRIVATE DCMTK::dcmjpeg)
set_target_properties(kydcmtkjpeg PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_dependencies(ky_platform kydcmtkjpeg)
set_property(SOURCE ${codec_dir}/DcmtkJpegCodec.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             KY_DCMTKJPEG_MODULE="$<TARGET_FILE:kydcmtkjpeg>")
