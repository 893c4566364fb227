#pragma once
// TLS helpers (internal): client verification, the server's self-signed certificate, fingerprints.
#include <boost/asio/ssl/context.hpp>
#include <string>

#include "net/Transport.h"

namespace net {

// Peer verification for a client: pinned SHA-256 fingerprint, else CA file, else the system store;
// the host name is checked unless a fingerprint is pinned.
void ConfigureClientTls(boost::asio::ssl::context& ctx, const TlsSettings& tls, const std::string& host);

// Makes `certFile` and `keyFile` (a self-signed P-256 certificate for localhost and 127.0.0.1, valid
// ten years) unless both exist. Returns false with a reason on failure.
bool EnsureSelfSignedCertificate(const std::string& certFile, const std::string& keyFile, std::string* error);

// SHA-256 of the DER form of the first certificate in a PEM file, as colon-separated hex ("" on error).
std::string CertificateFingerprint(const std::string& certFile);

// TLS 1.2 suites a server offers by default: the forward-secret AEAD suites (AES-GCM, ChaCha20-Poly1305)
// of the common intermediate server profile, in its order. TLS 1.3 suites are all AEAD and stay as
// OpenSSL has them.
inline constexpr const char* kDefaultServerCiphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";

// A server context: TLS 1.2 and 1.3 only, the TLS 1.2 suites of `ciphers` (an OpenSSL cipher list;
// empty: kDefaultServerCiphers). Returns false with a reason when the list names no usable suite.
bool ConfigureServerTls(boost::asio::ssl::context& ctx, const std::string& ciphers, std::string* error);

// Normalises a fingerprint for comparison: lower-case hex without colons.
std::string NormalizeFingerprint(const std::string& fp);

}  // namespace net
