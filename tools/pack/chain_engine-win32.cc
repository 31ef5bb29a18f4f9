// The chain engine of the Windows tool: crypt32's CertGetCertificateChain
// at the time asked, for the use asked, then the Authenticode policy, as
// WinVerifyTrust judges a signed program. Without --ca the default engine
// is used as it is, so Windows fetches the roots it installs on demand and
// applies its distrust lists. With --ca the named roots are offered to the
// engine beside the signature's certificates, and a chain is trusted only
// when it ends at one of them.
#include <windows.h>
#include <wincrypt.h>

#include <optional>
#include <string>

#include "base/system.h"
#include "tools/pack/certificate.h"
#include "tools/pack/chain_engine.h"
#include "tools/pack/crypt32-win32.h"

namespace kelvo {
namespace {

struct KnownStatus {
  DWORD status;
  ChainFault fault;
};

// The engine's reasons for one certificate, in both tools' words. A
// violated basic constraint (no CA, or a path length exceeded) is told
// apart by the certificate itself: the engine marks every certificate below
// a path length it finds exceeded, the leaf too, which need be no CA.
constexpr KnownStatus kKnownStatuses[] = {
    {CERT_TRUST_INVALID_BASIC_CONSTRAINTS, ChainFault::kNotAuthority},
    {CERT_TRUST_INVALID_EXTENSION, ChainFault::kCriticalExtension},
    {CERT_TRUST_HAS_NOT_SUPPORTED_CRITICAL_EXT, ChainFault::kCriticalExtension},
    {CERT_TRUST_IS_NOT_TIME_VALID, ChainFault::kNotValidAtTime},
    {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, ChainFault::kWrongPurpose},
    {CERT_TRUST_IS_UNTRUSTED_ROOT, ChainFault::kUntrustedRoot},
    {CERT_TRUST_IS_PARTIAL_CHAIN, ChainFault::kPartialChain},
    {CERT_TRUST_IS_NOT_SIGNATURE_VALID, ChainFault::kBadSignature},
    {CERT_TRUST_IS_EXPLICIT_DISTRUST, ChainFault::kDistrusted},
};

// The rest of the engine's reasons that make a chain untrusted (revocation
// is not asked for, so its "unknown" says nothing).
struct OtherStatus {
  DWORD status;
  const char* text;
};
constexpr OtherStatus kOtherStatuses[] = {
    {CERT_TRUST_IS_REVOKED, "it is revoked"},
    {CERT_TRUST_IS_CYCLIC, "the chain goes round"},
    {CERT_TRUST_INVALID_POLICY_CONSTRAINTS, "its policy constraints are not met"},
    {CERT_TRUST_INVALID_NAME_CONSTRAINTS | CERT_TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT |
         CERT_TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT | CERT_TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT |
         CERT_TRUST_HAS_EXCLUDED_NAME_CONSTRAINT,
     "a name constraint is not met"},
};

// The Authenticode policy's verdicts, for a reason the statuses did not
// give; others keep the system's own text.
struct KnownPolicyError {
  LONG error;
  ChainFault fault;
};
constexpr KnownPolicyError kKnownPolicyErrors[] = {
    {TRUST_E_BASIC_CONSTRAINTS, ChainFault::kNotAuthority},
    {CERT_E_PATHLENCONST, ChainFault::kPathLength},
    {CERT_E_CRITICAL, ChainFault::kCriticalExtension},
    {CERT_E_EXPIRED, ChainFault::kNotValidAtTime},
    {CERT_E_WRONG_USAGE, ChainFault::kWrongPurpose},
    {CERT_E_PURPOSE, ChainFault::kWrongPurpose},
    {CERT_E_UNTRUSTEDROOT, ChainFault::kUntrustedRoot},
    {CERT_E_CHAINING, ChainFault::kPartialChain},
    {TRUST_E_CERT_SIGNATURE, ChainFault::kBadSignature},
    {TRUST_E_EXPLICIT_DISTRUST, ChainFault::kDistrusted},
};

ChainFault BasicConstraintsFault(const std::string& der, int depth) {
  std::optional<Certificate> certificate = ParseCertificate(der);
  return depth == 0 || (certificate && certificate->is_authority) ? ChainFault::kPathLength
                                                                  : ChainFault::kNotAuthority;
}

void AddStatusProblems(DWORD status, int depth, const std::string& der,
                       std::vector<ChainProblem>& problems) {
  for (const KnownStatus& known : kKnownStatuses) {
    if (!(status & known.status)) continue;
    ChainFault fault =
        known.fault == ChainFault::kNotAuthority ? BasicConstraintsFault(der, depth) : known.fault;
    problems.push_back({fault, depth, {}});
  }
  for (const OtherStatus& other : kOtherStatuses)
    if (status & other.status) problems.push_back({ChainFault::kOther, depth, other.text});
}

std::string Encoded(PCCERT_CONTEXT certificate) {
  return std::string(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                     certificate->cbCertEncoded);
}

// A store in memory holding `ders`, which the engine may build chains from.
Store MemoryStore(const std::vector<std::string>& ders) {
  Store store(Crypt().cert_open_store(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  for (const std::string& der : ders)
    if (store)
      Crypt().cert_add_encoded_certificate_to_store(
          store.Get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
          static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
  return store;
}

FILETIME FileTimeOf(int64_t seconds) {
  constexpr int64_t kEpochDifference = 11644473600;  // from 1601 to 1970, in seconds
  auto ticks = static_cast<ULONGLONG>((seconds + kEpochDifference) * 10000000);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

bool IsNamedRoot(const std::string& der, const TrustAnchors& anchors) {
  for (const std::string& root : anchors.roots)
    if (root == der) return true;
  return false;
}

ChainContext BuildChain(const std::string& leaf, Store& extra, int64_t at, ChainUse use) {
  CertificateContext leaf_context(Crypt().cert_create_certificate_context(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(leaf.data()),
      static_cast<DWORD>(leaf.size())));
  char code_signing[] = szOID_PKIX_KP_CODE_SIGNING;
  char time_stamping[] = szOID_PKIX_KP_TIMESTAMP_SIGNING;
  LPSTR usage = use == ChainUse::kCodeSigning ? code_signing : time_stamping;
  CERT_CHAIN_PARA parameters{};
  parameters.cbSize = sizeof parameters;
  parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  parameters.RequestedUsage.Usage = {1, &usage};
  FILETIME time = FileTimeOf(at);
  ChainContext chain;
  if (leaf_context)
    Crypt().cert_get_certificate_chain(nullptr, leaf_context.Get(), &time, extra.Get(), &parameters,
                                       0, nullptr, chain.Receive());
  return chain;
}

bool Explains(const std::vector<ChainProblem>& problems, ChainFault fault) {
  for (const ChainProblem& problem : problems) {
    bool basic_constraints =
        (fault == ChainFault::kNotAuthority || fault == ChainFault::kPathLength) &&
        (problem.fault == ChainFault::kNotAuthority || problem.fault == ChainFault::kPathLength);
    if (problem.fault == fault || basic_constraints) return true;
  }
  return false;
}

std::string MessageText(unsigned long code) {
  std::string text = SystemMessageText(code);
  text.erase(text.find_last_not_of(" \r\n") + 1);
  return text.empty() ? "error " + std::to_string(code) : text;
}

// The Authenticode policy over the chain (the time-stamping one for a
// timestamp's, or the base policy where the system lacks that, as Wine
// does): a verdict the statuses did not already give is added.
void ApplyPolicy(PCCERT_CHAIN_CONTEXT chain, bool root_named, ChainUse use,
                 std::vector<ChainProblem>& problems) {
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  if (root_named) policy.dwFlags = CERT_CHAIN_POLICY_ALLOW_UNKNOWN_CA_FLAG;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  LPCSTR name = use == ChainUse::kCodeSigning ? CERT_CHAIN_POLICY_AUTHENTICODE
                                              : CERT_CHAIN_POLICY_AUTHENTICODE_TS;
  if (!Crypt().cert_verify_certificate_chain_policy(name, chain, &policy, &status) &&
      (use == ChainUse::kCodeSigning || !Crypt().cert_verify_certificate_chain_policy(
                                            CERT_CHAIN_POLICY_BASE, chain, &policy, &status))) {
    problems.push_back({ChainFault::kOther, -1, MessageText(LastErrorCode())});
    return;
  }
  if (status.dwError == 0) return;
  int depth = status.lChainIndex == 0 ? status.lElementIndex : -1;
  for (const KnownPolicyError& known : kKnownPolicyErrors) {
    if (static_cast<LONG>(status.dwError) != known.error) continue;
    if (!Explains(problems, known.fault)) problems.push_back({known.fault, depth, {}});
    return;
  }
  problems.push_back({ChainFault::kOther, depth, MessageText(status.dwError)});
}

}  // namespace

ChainVerdict VerifyChain(const std::string& leaf, const std::vector<std::string>& carried,
                         const TrustAnchors& anchors, int64_t at, ChainUse use) {
  ChainVerdict verdict;
  std::vector<std::string> offered = carried;
  offered.insert(offered.end(), anchors.roots.begin(), anchors.roots.end());
  Store extra = MemoryStore(offered);
  ChainContext chain = BuildChain(leaf, extra, at, use);
  if (!chain || chain.Get()->cChain == 0) {
    verdict.problems.push_back({ChainFault::kOther, -1, MessageText(LastErrorCode())});
    return verdict;
  }
  const CERT_SIMPLE_CHAIN& simple = *chain.Get()->rgpChain[0];
  for (DWORD i = 0; i < simple.cElement; ++i) {
    verdict.path.push_back(Encoded(simple.rgpElement[i]->pCertContext));
    AddStatusProblems(simple.rgpElement[i]->TrustStatus.dwErrorStatus, static_cast<int>(i),
                      verdict.path.back(), verdict.problems);
  }
  int top = static_cast<int>(verdict.path.size()) - 1;
  if (simple.TrustStatus.dwErrorStatus & CERT_TRUST_IS_PARTIAL_CHAIN)
    verdict.problems.push_back({ChainFault::kPartialChain, top, {}});
  bool root_named = !anchors.system_roots && top >= 0 && IsNamedRoot(verdict.path[top], anchors);
  if (!anchors.system_roots) {
    // With --ca only the named roots count: the system's own do not, and
    // a named one the system does not hold is not "untrusted".
    std::vector<ChainProblem> kept;
    for (const ChainProblem& problem : verdict.problems)
      if (!(root_named && problem.fault == ChainFault::kUntrustedRoot)) kept.push_back(problem);
    verdict.problems = kept;
    if (!root_named && !Explains(verdict.problems, ChainFault::kPartialChain) &&
        !Explains(verdict.problems, ChainFault::kUntrustedRoot))
      verdict.problems.push_back({ChainFault::kUntrustedRoot, top, {}});
  }
  ApplyPolicy(chain.Get(), root_named, use, verdict.problems);
  return verdict;
}

}  // namespace kelvo
