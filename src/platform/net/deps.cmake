# libcurl carries the layer's FTP, HTTP and HTTPS traffic; OpenSSL (under curl) gets the
# certificate check of "accept own certificate", and carries the TLS audit messages itself,
# through the entries crypto/OpenSslLibrary.h opens at first use.
# libcurl is opened at the first transfer (internal/CurlLibrary), not linked: the program's
# start then maps neither it nor the libraries under it. Only its headers are used here.
find_package(CURL REQUIRED)
target_include_directories(ky_platform PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
