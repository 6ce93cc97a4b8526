# libcurl carries the layer's FTP, HTTP and HTTPS traffic; OpenSSL (under curl) gets the
# certificate check of "accept own certificate", and carries the TLS audit messages itself.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(ky_platform PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
