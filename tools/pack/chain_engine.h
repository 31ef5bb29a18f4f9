// Whether a certificate chain is to be trusted, as the platform's own chain
// engine judges it: OpenSSL's X509_verify_cert (chain_engine-posix.cc) or
// crypt32's CertGetCertificateChain with the Authenticode policy
// (chain_engine-win32.cc). Certificate path validation has many hard cases
// (basic constraints, path length, critical extensions, validity, distrust
// lists); the engines decide them, this program only words their reasons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

struct TrustAnchors {
  // The roots to trust (DER), named with --ca; with `system_roots`, the
  // system's instead, as its engine finds them.
  std::vector<std::string> roots;
  bool system_roots = false;
  std::string description;  // "the system's roots", "the roots in "FILE""
  int64_t now = 0;  // seconds since 1970: the time a signature without timestamp is checked at
};

// What a chain's certificates are to be used for.
enum class ChainUse { kCodeSigning, kTimeStamping };

// The engines' reasons, in the words both tools use.
enum class ChainFault {
  kNotAuthority,       // a certificate that is no CA issued the one below it
  kPathLength,         // more CAs below one than its path length constraint allows
  kCriticalExtension,  // a critical extension the engine does not know
  kNotValidAtTime,     // outside its validity at the time checked
  kWrongPurpose,       // not for the use asked
  kUntrustedRoot,      // ends at a root that is not trusted
  kPartialChain,       // ends at a certificate whose issuer was not found
  kBadSignature,       // its issuer's signature over it fails: changed after issue
  kDistrusted,         // explicitly distrusted by the system
  kOther,              // anything else, in the engine's own words
};

struct ChainProblem {
  ChainFault fault;
  int depth;  // the certificate's place in the path (0: the leaf); -1: the whole chain
  std::string engine_text;  // the engine's words, for kOther
};

struct ChainVerdict {
  std::vector<std::string> path;       // DER, from the leaf up, as the engine built it
  std::vector<ChainProblem> problems;  // none: trusted
};

// The engine's verdict on `leaf` (DER) for `use` at `at` (seconds since
// 1970), with `carried` (DER) as the certificates it may build the chain
// from and `anchors` as the roots.
ChainVerdict VerifyChain(const std::string& leaf, const std::vector<std::string>& carried,
                         const TrustAnchors& anchors, int64_t at, ChainUse use);

}  // namespace kelvo
