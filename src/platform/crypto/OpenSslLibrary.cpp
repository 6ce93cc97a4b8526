/*
 * Reaches OpenSSL through tables of function pointers that are filled by symbol name at run time.
 * Each table type has its own fillOpenSslEntries overload, which pairs names with members. The
 * four public functions all go through openedOpenSslLibrary and take either the table or the
 * failure reason from the same opened result, so callers test the table for null before they use
 * its entries.
 */
#include "platform/crypto/OpenSslLibrary.h"

#include "platform/os/DynamicLibrary.h"

namespace platform::crypto {

namespace {

// The major version in both file names must agree with the OpenSSL headers, because the tables
// take their function types from those headers.
constexpr const char* kCryptoLibraryName = "libcrypto.so.3";
constexpr const char* kSslLibraryName = "libssl.so.3";

// Each name must stand beside the member of the same function, since the compiler cannot check the
// string against the pointer's type. A member added to CryptoLibrary needs its line here as well.
void fillOpenSslEntries(LibraryEntries& e, CryptoLibrary& t) {
    e.entry("EVP_MD_CTX_new", t.EVP_MD_CTX_new)
        .entry("EVP_MD_CTX_free", t.EVP_MD_CTX_free)
        .entry("EVP_sha256", t.EVP_sha256)
        .entry("EVP_DigestInit_ex", t.EVP_DigestInit_ex)
        .entry("EVP_DigestUpdate", t.EVP_DigestUpdate)
        .entry("EVP_DigestFinal_ex", t.EVP_DigestFinal_ex)
        .entry("EVP_PKEY_new_raw_public_key", t.EVP_PKEY_new_raw_public_key)
        .entry("EVP_PKEY_free", t.EVP_PKEY_free)
        .entry("EVP_DigestVerifyInit", t.EVP_DigestVerifyInit)
        .entry("EVP_DigestVerify", t.EVP_DigestVerify)
        .entry("ERR_get_error", t.ERR_get_error)
        .entry("ERR_error_string_n", t.ERR_error_string_n)
        .entry("ERR_clear_error", t.ERR_clear_error)
        .entry("X509_VERIFY_PARAM_set1_ip_asc", t.X509_VERIFY_PARAM_set1_ip_asc)
        .entry("X509_verify_cert_error_string", t.X509_verify_cert_error_string)
        .entry("X509_STORE_CTX_get_error", t.X509_STORE_CTX_get_error)
        .entry("X509_STORE_CTX_set_error", t.X509_STORE_CTX_set_error);
}

// Macros such as SSL_set_tlsext_host_name have no symbol to look up, so the functions beneath
// them, SSL_ctrl and SSL_CTX_ctrl, are listed instead.
void fillOpenSslEntries(LibraryEntries& e, SslLibrary& t) {
    e.entry("TLS_client_method", t.TLS_client_method)
        .entry("SSL_CTX_new", t.SSL_CTX_new)
        .entry("SSL_CTX_free", t.SSL_CTX_free)
        .entry("SSL_CTX_ctrl", t.SSL_CTX_ctrl)
        .entry("SSL_CTX_set_verify", t.SSL_CTX_set_verify)
        .entry("SSL_CTX_set_default_verify_paths", t.SSL_CTX_set_default_verify_paths)
        .entry("SSL_CTX_load_verify_locations", t.SSL_CTX_load_verify_locations)
        .entry("SSL_new", t.SSL_new)
        .entry("SSL_free", t.SSL_free)
        .entry("SSL_set_fd", t.SSL_set_fd)
        .entry("SSL_get0_param", t.SSL_get0_param)
        .entry("SSL_set1_host", t.SSL_set1_host)
        .entry("SSL_ctrl", t.SSL_ctrl)
        .entry("SSL_connect", t.SSL_connect)
        .entry("SSL_get_verify_result", t.SSL_get_verify_result)
        .entry("SSL_write_ex", t.SSL_write_ex)
        .entry("SSL_shutdown", t.SSL_shutdown);
}

// The Table argument also picks the matching fillOpenSslEntries overload.
template <typename Table> const OpenedEntryTable<Table>& openedOpenSslLibrary(const char* fileName) {
    return openedEntryTable<Table>(fileName, "OpenSSL could not be loaded: ", fillOpenSslEntries);
}

} // namespace

const CryptoLibrary* cryptoLibrary() {
    return openedOpenSslLibrary<CryptoLibrary>(kCryptoLibraryName).table();
}

const SslLibrary* sslLibrary() {
    return openedOpenSslLibrary<SslLibrary>(kSslLibraryName).table();
}

// Takes the same route as cryptoLibrary, so the reason can be asked for without calling that
// first.
const std::string& cryptoLoadError() {
    return openedOpenSslLibrary<CryptoLibrary>(kCryptoLibraryName).reason();
}

const std::string& sslLoadError() {
    return openedOpenSslLibrary<SslLibrary>(kSslLibraryName).reason();
}

} // namespace platform::crypto
