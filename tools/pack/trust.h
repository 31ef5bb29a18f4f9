// Whether Windows will trust a signature that verifies: its timestamp, its
// signer's certificate and the chain from it to a root. The verdicts on the
// chains come from the platform's chain engine (chain_engine.h); they are
// worded the same by both tools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/certificate.h"
#include "tools/pack/chain_engine.h"

namespace kelvo {

// The roots of `ca_file` (PEM) when it is not empty, else the system's.
// Raises Exception when `ca_file` cannot be read or holds no certificate.
TrustAnchors LoadTrustAnchors(const std::string& ca_file, int64_t now);

struct TrustReport {
  std::vector<std::string> lines;     // indented, following the signature's own line
  std::vector<std::string> findings;  // what stops Windows trusting it (warnings, errors if strict)
  // false: a timestamp that does not verify, or a certificate whose
  // issuer's signature fails (changed after it was issued)
  bool sound = true;
};

// The trust lines of the signature `der` (PKCS#7), named `label` in
// findings ("signature 1").
TrustReport AssessTrust(std::string_view der, const TrustAnchors& anchors,
                        const std::string& label);

}  // namespace kelvo
