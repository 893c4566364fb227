/*
 * Prepares TLS contexts for both ends of a connection and makes and identifies the server's own
 * certificate. A server first makes sure its PEM files exist, then restricts its context; loading
 * the files into that context is left to the caller. The fingerprint read back from the
 * certificate file is what a client can pin: both sides hash with DigestHex, and
 * NormalizeFingerprint makes the two spellings comparable. The functions share no state.
 */
#include "Tls.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/ssl.hpp>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace net {

namespace ssl = boost::asio::ssl;

// Keeps only the hex digits, so "AB:cd 0F" becomes "abcd0f" whatever the separators. The casts to
// unsigned char matter because the ctype functions are undefined for negative values.
std::string NormalizeFingerprint(const std::string& fp) {
    std::string s;
    for (char c : fp)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

namespace {
// Returns the SHA-256 of the certificate's DER form in upper case, or an empty string when hashing
// fails. The last byte gets no colon, so 32 bytes give 95 characters with colons and 64 without.
std::string DigestHex(X509* cert, bool colons) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (X509_digest(cert, EVP_sha256(), md, &n) != 1) return {};
    std::string s;
    // Two digits, a colon and the terminating zero.
    char buf[4];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, colons && i + 1 < n ? "%02X:" : "%02X", md[i]);
        s += buf;
    }
    return s;
}
}  // namespace

bool ConfigureServerTls(ssl::context& ctx, const std::string& ciphers, std::string* error) {
    ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    const std::string list = ciphers.empty() ? kDefaultServerCiphers : ciphers;
    // The call fails only when nothing in the list matches, so unknown names beside a usable suite
    // are skipped. It does not touch the TLS 1.3 suites.
    if (SSL_CTX_set_cipher_list(ctx.native_handle(), list.c_str()) != 1) {
        if (error) *error = "no usable TLS 1.2 cipher suite in \"" + list + "\"";
        return false;
    }
    return true;
}

// A pinned fingerprint decides alone: that branch returns early, so neither the CA file nor `host`
// is looked at.
void ConfigureClientTls(ssl::context& ctx, const TlsSettings& tls, const std::string& host) {
    ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    ctx.set_verify_mode(ssl::verify_peer);
    if (!tls.pinnedSha256.empty()) {
        std::string want = NormalizeFingerprint(tls.pinnedSha256);
        // Runs for the certificates of the chain and replaces OpenSSL's verdict, which is the
        // ignored bool. So a self-signed leaf passes when its digest matches. `want` is captured
        // by value because the callback outlives this function.
        ctx.set_verify_callback([want](bool, ssl::verify_context& vc) {
            X509_STORE_CTX* sc = vc.native_handle();
            if (X509_STORE_CTX_get_error_depth(sc) > 0) return true;  // only the leaf is pinned
            X509* cert = X509_STORE_CTX_get_current_cert(sc);
            return cert && NormalizeFingerprint(DigestHex(cert, false)) == want;
        });
        return;
    }
    // Both loading calls throw on failure, so a caller must expect an exception here, not a return
    // value.
    if (!tls.caFile.empty())
        ctx.load_verify_file(tls.caFile);
    else
        ctx.set_default_verify_paths();
    ctx.set_verify_callback(ssl::host_name_verification(host));
}

bool EnsureSelfSignedCertificate(const std::string& certFile, const std::string& keyFile,
                                 std::string* error) {
    namespace fs = std::filesystem;
    // When only one of the two exists, both are made anew, since a key and a certificate must
    // belong together.
    if (fs::exists(certFile) && fs::exists(keyFile)) return true;
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    // Only the certificate's directory is made. The error is not looked at here; a missing
    // directory shows when a file below cannot be opened.
    fs::create_directories(fs::path(certFile).parent_path(), ec);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) return fail("key generation failed");
    std::unique_ptr<X509, decltype(&X509_free)> x(X509_new(), X509_free);
    // Version numbers count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(x.get(), 2);
    unsigned char serial[16];
    std::FILE* ur = std::fopen("/dev/urandom", "rb");
    if (!ur || std::fread(serial, 1, sizeof serial, ur) != sizeof serial) {
        if (ur) std::fclose(ur);
        return fail("no random serial");
    }
    std::fclose(ur);
    // With the top bit clear the serial fits in 16 bytes; otherwise DER would put a zero byte in
    // front to keep it positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get()));
    BN_free(bn);
    // Starts an hour in the past, so that a peer whose clock runs slightly behind does not find
    // the certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(x.get(), key.get());
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Emberwood room service"), -1, -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate requires.
    X509_set_issuer_name(x.get(), name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, x.get(), x.get(), nullptr, nullptr, 0);
    // Host name checks go by these alternative names rather than by the CN when they are present.
    X509_EXTENSION* ext =
        X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    if (ext) {
        X509_add_ext(x.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers every field set above, so nothing may change in the certificate after
    // this.
    if (X509_sign(x.get(), key.get(), EVP_sha256()) == 0) return fail("signing failed");

    // Both files are written under temporary names, so a half-written one never stands under its
    // final name.
    std::string tmpKey = keyFile + ".tmp", tmpCert = certFile + ".tmp";
    // The key file is made readable by its owner only from its first byte on.
    fs::remove(tmpKey, ec);
    // The mode applies only when the file is created. O_EXCL therefore refuses a leftover that
    // could not be removed and might have wider permissions.
    int kfd = ::open(tmpKey.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::FILE* kf = kfd >= 0 ? ::fdopen(kfd, "wb") : nullptr;
    if (!kf) {
        // A failed fdopen leaves the descriptor open; once it succeeds, fclose closes both.
        if (kfd >= 0) ::close(kfd);
        return fail("cannot write the key file");
    }
    bool ok = PEM_write_PrivateKey(kf, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(kf);
    std::FILE* cf = std::fopen(tmpCert.c_str(), "wb");
    if (!cf) return fail("cannot write the certificate file");
    ok = ok && PEM_write_X509(cf, x.get()) == 1;
    std::fclose(cf);
    if (!ok) return fail("writing PEM failed");
    // The certificate moves only after the key has. If that second step fails where no certificate
    // stood before, the next call finds just the key and makes both again.
    fs::rename(tmpKey, keyFile, ec);
    if (!ec) fs::rename(tmpCert, certFile, ec);
    if (ec) return fail("cannot move the files into place");
    return true;
}

// In a chain file the first certificate is the one hashed. The colons do no harm in a client's
// pin, as NormalizeFingerprint drops them.
std::string CertificateFingerprint(const std::string& certFile) {
    std::FILE* f = std::fopen(certFile.c_str(), "rb");
    if (!f) return {};
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!x) return {};
    std::string s = DigestHex(x, true);
    X509_free(x);
    return s;
}

}  // namespace net
