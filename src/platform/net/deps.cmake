# HTTP and HTTPS through libcurl (built on OpenSSL, whose certificate check the layer adjusts).
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
target_link_libraries(ky_platform PRIVATE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto)
