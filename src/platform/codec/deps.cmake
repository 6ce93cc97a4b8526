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
ky_loadable_module(kydcmtkjpeg SOURCES ${CMAKE_CURRENT_LIST_DIR}/module/DcmtkJpegModule.cpp LIBS DCMTK::dcmjpeg
                   LOADER ${CMAKE_CURRENT_LIST_DIR}/DcmtkJpegCodec.cpp DEFINE KY_DCMTKJPEG_MODULE)
