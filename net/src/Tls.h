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

// Normalises a fingerprint for comparison: lower-case hex without colons.
std::string NormalizeFingerprint(const std::string& fp);

}  // namespace net
