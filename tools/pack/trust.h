// Whether Windows will trust a signature that verifies: its timestamp, its
// signer's certificate and the chain from it to a root. Worded the same by
// both tools; only the roots (and the signatures' arithmetic) come from the
// platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/certificate.h"

namespace kelvo {

struct TrustAnchors {
  std::vector<Certificate> roots;
  std::string description;  // "the system's roots", "the roots in "FILE""
  int64_t now = 0;  // seconds since 1970: the time a signature without timestamp is checked at
};

// The roots of `ca_file` (PEM) when it is not empty, else the system's.
// Raises Exception when `ca_file` cannot be read or holds no certificate.
TrustAnchors LoadTrustAnchors(const std::string& ca_file, int64_t now);

struct TrustReport {
  std::vector<std::string> lines;     // indented, following the signature's own line
  std::vector<std::string> findings;  // what stops Windows trusting it (warnings, errors if strict)
  bool timestamp_sound = true;        // false: a timestamp that does not verify
};

// The trust lines of the signature `der` (PKCS#7), named `label` in
// findings ("signature 1").
TrustReport AssessTrust(std::string_view der, const TrustAnchors& anchors,
                        const std::string& label);

// The system's root certificates, DER: the certificate store's on Windows,
// the CA bundle's elsewhere. Empty when there are none.
std::vector<std::string> SystemRootCertificates();

}  // namespace kelvo
