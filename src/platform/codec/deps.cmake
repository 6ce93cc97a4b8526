# The codecs: libjpeg-turbo for 8-bit JPEG and the JPEG writer, DCMTK's IJG libraries for 12-bit
# and lossless JPEG, CharLS for JPEG-LS and OpenJPEG for JPEG 2000 (RLE is our own).
find_package(PkgConfig REQUIRED)
find_package(JPEG REQUIRED)
find_package(DCMTK REQUIRED CONFIG)
pkg_check_modules(KY_OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(KY_CHARLS REQUIRED IMPORTED_TARGET charls)
target_link_libraries(ky_platform PRIVATE JPEG::JPEG PkgConfig::KY_OPENJPEG PkgConfig::KY_CHARLS DCMTK::dcmjpeg)
