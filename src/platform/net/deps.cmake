# libcurl carries the layer's FTP (and later HTTP) traffic.
find_package(CURL REQUIRED)
target_link_libraries(ky_platform PRIVATE CURL::libcurl)
