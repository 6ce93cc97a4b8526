# MD5 digests through OpenSSL's EVP interface.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(ky_platform PUBLIC OpenSSL::Crypto)
