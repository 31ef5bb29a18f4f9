// The parts of a PKCS#7 SignedData that verify reads beyond the image
// digest: the certificates it carries and its one signer's attributes,
// where timestamps are kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/certificate.h"

namespace kelvo {

struct SignedAttribute {
  std::string oid;
  std::vector<std::string> values;  // each value's encoding
};

struct SignerInfo {
  std::string issuer;  // of its certificate, encoded, and the certificate's serial
  std::string serial;
  std::string digest_algorithm;     // dotted OID
  std::string signature_algorithm;  // dotted OID, as the signer info gives it
  std::string signed_attributes;    // as signed: the attributes' SET encoding; empty if none
  std::vector<SignedAttribute> authenticated;
  std::vector<SignedAttribute> unauthenticated;
  std::string signature;
};

struct SignedData {
  std::string content_type;  // dotted OID
  std::string content;       // the encapsulated content's octets
  std::vector<Certificate> certificates;
  SignerInfo signer;  // the first
};

// A ContentInfo holding SignedData; none when `der` is something else.
std::optional<SignedData> ParseSignedData(std::string_view der);
std::optional<SignerInfo> ParseSignerInfo(std::string_view der);

// The first value of attribute `oid`; null when there is none.
const std::string* AttributeValue(const std::vector<SignedAttribute>& attributes,
                                  const std::string& oid);

// The certificate among `certificates` that `signer` names; null when none.
const Certificate* SignerCertificate(const SignerInfo& signer,
                                     const std::vector<Certificate>& certificates);

// True when the digest of `data` by `algorithm` (an OID in dotted form)
// is `digest`; false for an algorithm this program does not know.
bool DigestMatches(const std::string& algorithm, std::string_view data, std::string_view digest);

// True when `signer` signed `content` with `certificate`: its
// messageDigest attribute is the digest of `content` and its signature
// over the attributes verifies (without attributes: over `content`).
bool SignerVerifies(const SignerInfo& signer, const Certificate& certificate,
                    std::string_view content);

}  // namespace kelvo
