// X.509 certificates as verify reports them: names, validity, purposes and
// the signature an issuer made over each. Read with the DER reader, so that
// both tools read the same facts the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

// One attribute of a distinguished name: its OID in dotted form, its value
// as UTF-8.
using NameAttribute = std::pair<std::string, std::string>;

// "CN=Kelvo, O=Example": the usual short names of the attributes, others by
// their OID.
std::string DescribeName(const std::vector<NameAttribute>& name);

struct Certificate {
  std::string der;                  // the whole certificate
  std::string signed_part;          // tbsCertificate, which the issuer signed
  std::string signature_algorithm;  // dotted OID
  std::string signature;            // the issuer's signature
  std::string serial;               // INTEGER contents
  std::string issuer;               // the issuer's Name, encoded, for matching
  std::string subject;              // the subject's Name, encoded
  std::string subject_text;         // DescribeName of the subject
  std::string issuer_text;
  int64_t not_before = 0;  // seconds since 1970
  int64_t not_after = 0;
  bool is_authority = false;  // basicConstraints cA
  // The extended key usages' OIDs; none when the certificate has no such
  // extension, which allows every purpose.
  std::optional<std::vector<std::string>> purposes;
};

// None when `der` is not an X.509 certificate.
std::optional<Certificate> ParseCertificate(std::string_view der);

// The DER certificates of a PEM text, in order. Blocks other than
// "CERTIFICATE" are skipped.
std::vector<std::string> PemCertificates(std::string_view pem);

inline constexpr char kCodeSigningPurpose[] = "1.3.6.1.5.5.7.3.3";
inline constexpr char kTimeStampingPurpose[] = "1.3.6.1.5.5.7.3.8";
inline constexpr char kAnyPurpose[] = "2.5.29.37.0";

// "TLS server authentication" for its OID; the OID itself for others.
std::string PurposeName(const std::string& oid);

}  // namespace kelvo
