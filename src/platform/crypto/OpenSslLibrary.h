#pragma once

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

namespace platform::crypto {

/// The entries of OpenSSL's libcrypto that the digests, the signature check and the TLS layer
/// call (the library's names). OpenSSL is opened at its first use, not by the program's loader:
/// it is among the largest libraries the program would map and relocate at every start.
struct CryptoLibrary {
    decltype(&::EVP_MD_CTX_new) EVP_MD_CTX_new;
    decltype(&::EVP_MD_CTX_free) EVP_MD_CTX_free;
    decltype(&::EVP_sha256) EVP_sha256;
    decltype(&::EVP_DigestInit_ex) EVP_DigestInit_ex;
    decltype(&::EVP_DigestUpdate) EVP_DigestUpdate;
    decltype(&::EVP_DigestFinal_ex) EVP_DigestFinal_ex;
    decltype(&::EVP_PKEY_new_raw_public_key) EVP_PKEY_new_raw_public_key;
    decltype(&::EVP_PKEY_free) EVP_PKEY_free;
    decltype(&::EVP_DigestVerifyInit) EVP_DigestVerifyInit;
    decltype(&::EVP_DigestVerify) EVP_DigestVerify;
    decltype(&::ERR_get_error) ERR_get_error;
    decltype(&::ERR_error_string_n) ERR_error_string_n;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::X509_VERIFY_PARAM_set1_ip_asc) X509_VERIFY_PARAM_set1_ip_asc;
    decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string;
    decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
    decltype(&::X509_STORE_CTX_set_error) X509_STORE_CTX_set_error;
};

/// The entries of OpenSSL's libssl (the library's names; SSL_CTX_ctrl and SSL_ctrl stand for
/// the macros built on them).
struct SslLibrary {
    decltype(&::TLS_client_method) TLS_client_method;
    decltype(&::SSL_CTX_new) SSL_CTX_new;
    decltype(&::SSL_CTX_free) SSL_CTX_free;
    decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
    decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify;
    decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths;
    decltype(&::SSL_CTX_load_verify_locations) SSL_CTX_load_verify_locations;
    decltype(&::SSL_new) SSL_new;
    decltype(&::SSL_free) SSL_free;
    decltype(&::SSL_set_fd) SSL_set_fd;
    decltype(&::SSL_get0_param) SSL_get0_param;
    decltype(&::SSL_set1_host) SSL_set1_host;
    decltype(&::SSL_ctrl) SSL_ctrl;
    decltype(&::SSL_connect) SSL_connect;
    decltype(&::SSL_get_verify_result) SSL_get_verify_result;
    decltype(&::SSL_write_ex) SSL_write_ex;
    decltype(&::SSL_shutdown) SSL_shutdown;
};

/// Each library opened once on first use; null when it cannot be, and then loadError says why
/// in the loader's words.
const CryptoLibrary* cryptoLibrary();
const SslLibrary* sslLibrary();
const std::string& cryptoLoadError();
const std::string& sslLoadError();

/// The entries, for code past the check that its library is loaded.
inline const CryptoLibrary& libcrypto() {
    return *cryptoLibrary();
}
inline const SslLibrary& libssl() {
    return *sslLibrary();
}

} // namespace platform::crypto
