// The Authenticode signature check of `verify`: does the digest signed in
// each signature equal the image hash of the file as it is now, and does the
// signer's signature over it verify with the certificate it carries. Of
// integrity only: whether the certificate is to be trusted is the system's
// question. The portable part (signature.cc) computes the image's ranges
// with the PE code and words the result; each platform's cryptography
// (signature-posix.cc: OpenSSL, signature-win32.cc: crypt32) reads the
// PKCS#7 data and hashes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file.h"
#include "pe/authenticode.h"
#include "pe/pe_image.h"
#include "tools/pack/certificate.h"
#include "tools/pack/trust.h"

namespace kelvo {

struct SignatureReport {
  // One "signature: ..." line per signature, each followed by its trust
  // lines and then by the nested signatures it carries.
  std::vector<std::string> lines;
  std::vector<std::string> warnings;  // bytes that no signature is meant to cover
  // What stops Windows trusting a signature that holds: no timestamp, a
  // certificate not valid or not for code signing, a chain to no trusted
  // root, SHA-1 only.
  std::vector<std::string> findings;
  // false: a digest differs, or a signature, timestamp or certificate does
  // not verify
  bool sound = true;
  bool signed_file = true;  // false: the file carries no signature
};

// Raises EBadImage for a malformed certificate table and Exception for an
// entry that is not a PKCS#7 Authenticode signature. Each signature that
// verifies is judged against `anchors`.
SignatureReport CheckSignatures(File& file, const PeImage& image, const TrustAnchors& anchors);

// What the platform's cryptography reads from one signature.
struct SignatureContents {
  std::string digest_algorithm;        // dotted OID of the signed image digest's algorithm
  std::string image_digest;            // the digest as signed
  bool verifies = false;               // the signer's signature, with the certificate it carries
  std::vector<NameAttribute> subject;  // the signer's, in the certificate's order
  std::vector<std::string> nested;     // the nested signatures' PKCS#7 data, in order
  size_t encoded_size = 0;             // bytes of the data the signature takes up
};

// Reads the PKCS#7 SignedData `der` (an Authenticode signature). Raises
// Exception, in words that follow "\"FILE\": ", when it is none.
SignatureContents ReadSignature(const std::string& der);

// A digest computed by the platform's cryptography, with the algorithm
// `algorithm` (dotted OID, one that DigestName knows). Raises Exception
// when the platform cannot compute it.
class Digest {
 public:
  explicit Digest(const std::string& algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void Update(const void* data, size_t size);
  std::string Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True when `signature` over `data` verifies with the public key of
// `certificate` (DER) by `algorithm`, a signature algorithm's dotted OID
// (sha256WithRSAEncryption, ...). False for anything the platform cannot
// read or check.
bool SignatureVerifies(const std::string& certificate, const std::string& algorithm,
                       std::string_view data, std::string_view signature);

// "SHA-256" for the OID of SHA-256, and so on; empty for an algorithm that
// neither tool knows.
std::string DigestName(const std::string& algorithm);

}  // namespace kelvo
