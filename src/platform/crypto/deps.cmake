# MD5 and SHA-256 digests and Ed25519 signatures through OpenSSL's EVP interface.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_link_libraries(ky_platform PUBLIC OpenSSL::Crypto)
