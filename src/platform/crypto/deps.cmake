# SHA-256 digests and Ed25519 signatures through OpenSSL's EVP interface (MD5 is our own).
# OpenSSL is opened at its first use (OpenSslLibrary.h), not linked: a start then maps
# and relocates neither libcrypto nor libssl. Only its headers are used here.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
target_include_directories(ky_platform PRIVATE $<TARGET_PROPERTY:OpenSSL::Crypto,INTERFACE_INCLUDE_DIRECTORIES>)
