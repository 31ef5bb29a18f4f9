// The chain engine of the Linux tool: OpenSSL's X509_verify_cert, with
// strict X.509 checks, at the time asked. OpenSSL knows no code-signing
// purpose of its own; the leaf's extended key usage as OpenSSL reads it
// decides that one.
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "tools/pack/chain_engine.h"
#include "tools/pack/openssl_owned-posix.h"

namespace kelvo {
namespace {

// Frees the stack and the certificates in it, so the stack must own each one it holds. The wrapper
// gives OpenSslOwned a deleter with a single argument.
void FreeCertificates(STACK_OF(X509) * certificates) { sk_X509_pop_free(certificates, X509_free); }

using OwnedX509 = OpenSslOwned<X509, X509_free>;
using OwnedStore = OpenSslOwned<X509_STORE, X509_STORE_free>;
using OwnedContext = OpenSslOwned<X509_STORE_CTX, X509_STORE_CTX_free>;
using OwnedCertificates = OpenSslOwned<STACK_OF(X509), FreeCertificates>;

// Several errors may share one fault; ProblemOf takes the first entry whose error matches.
struct KnownError {
  int error;
  ChainFault fault;
};

// OpenSSL's reasons, in both tools' words; others keep OpenSSL's own.
constexpr KnownError kKnownErrors[] = {
    {X509_V_ERR_INVALID_CA, ChainFault::kNotAuthority},
    {X509_V_ERR_KEYUSAGE_NO_CERTSIGN, ChainFault::kNotAuthority},
    {X509_V_ERR_PATH_LENGTH_EXCEEDED, ChainFault::kPathLength},
    {X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION, ChainFault::kCriticalExtension},
    {X509_V_ERR_CERT_NOT_YET_VALID, ChainFault::kNotValidAtTime},
    {X509_V_ERR_CERT_HAS_EXPIRED, ChainFault::kNotValidAtTime},
    {X509_V_ERR_INVALID_PURPOSE, ChainFault::kWrongPurpose},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, ChainFault::kUntrustedRoot},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, ChainFault::kUntrustedRoot},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, ChainFault::kPartialChain},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, ChainFault::kPartialChain},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, ChainFault::kPartialChain},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, ChainFault::kBadSignature},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, ChainFault::kBadSignature},
    {X509_V_ERR_CERT_REJECTED, ChainFault::kDistrusted},
    {X509_V_ERR_CERT_UNTRUSTED, ChainFault::kDistrusted},
};

// Depth counts from the leaf at 0; VerifyChain passes -1 when no single certificate is to blame.
// An expired issuer just above the leaf gives kNotValidAtTime with depth 1 and no text.
ChainProblem ProblemOf(int error, int depth) {
  for (const KnownError& known : kKnownErrors)
    if (known.error == error) return {known.fault, depth, {}};
  return {ChainFault::kOther, depth, X509_verify_cert_error_string(error)};
}

// d2i_X509 moves the pointer it is given, hence the local copy. Bytes it cannot read give an empty
// owner, which callers must test.
OwnedX509 Decode(const std::string& der) {
  const auto* at = reinterpret_cast<const unsigned char*>(der.data());
  return OwnedX509(d2i_X509(nullptr, &at, static_cast<long>(der.size())));
}

// Given a null pointer, i2d_X509 allocates the buffer itself, so it is copied and then freed here.
// A failure gives an empty string.
std::string Encode(X509* certificate) {
  unsigned char* der = nullptr;
  int length = i2d_X509(certificate, &der);
  std::string encoded = length > 0 ? std::string(reinterpret_cast<char*>(der), length) : "";
  OPENSSL_free(der);
  return encoded;
}

// Every reason the engine finds, not only the first: each is recorded and
// the verification goes on.
int RecordProblem(int ok, X509_STORE_CTX* context) {
  // OpenSSL also calls this for certificates that pass, with ok set. Returning 1 after a problem
  // makes it carry on, so the result of X509_verify_cert no longer tells whether the chain is
  // good; the recorded list does.
  if (ok) return 1;
  auto* problems = static_cast<std::vector<ChainProblem>*>(X509_STORE_CTX_get_app_data(context));
  problems->push_back(
      ProblemOf(X509_STORE_CTX_get_error(context), X509_STORE_CTX_get_error_depth(context)));
  return 1;
}

// The named roots, or the system's: OpenSSL's bundle and folder, or the
// ones SSL_CERT_FILE and SSL_CERT_DIR name, as OpenSSL's own tools take
// them.
OwnedStore RootStore(const TrustAnchors& anchors) {
  OwnedStore store(X509_STORE_new());
  if (!store) return store;
  if (anchors.system_roots) X509_STORE_set_default_paths(store.get());
  // The store takes its own reference, so each decoded root can be released at the end of its
  // turn. Roots that cannot be decoded are skipped.
  for (const std::string& der : anchors.roots)
    if (OwnedX509 root = Decode(der)) X509_STORE_add_cert(store.get(), root.get());
  // Contexts initialised from this store inherit the callback, so it has to be set before
  // X509_STORE_CTX_init.
  X509_STORE_set_verify_cb(store.get(), RecordProblem);
  return store;
}

// Without the extension OpenSSL returns a value with all bits set, so such a leaf passes this
// test.
bool ForCodeSigning(X509* certificate) {
  return (X509_get_extended_key_usage(certificate) & (XKU_CODE_SIGN | XKU_ANYEKU)) != 0;
}

}  // namespace

// An empty problem list is the good verdict. The leaf, the carried certificates and the store are
// declared before the context because it borrows them and must be destroyed first.
ChainVerdict VerifyChain(const std::string& leaf, const std::vector<std::string>& carried,
                         const TrustAnchors& anchors, int64_t at, ChainUse use) {
  ChainVerdict verdict;
  OwnedX509 leaf_certificate = Decode(leaf);
  OwnedCertificates untrusted(sk_X509_new_null());
  // A push does not add a reference: on success the stack becomes the owner and the local one lets
  // go, or the certificate would be freed twice.
  for (const std::string& der : carried)
    if (OwnedX509 certificate = Decode(der))
      if (sk_X509_push(untrusted.get(), certificate.get()) > 0) certificate.release();
  OwnedStore store = RootStore(anchors);
  OwnedContext context(X509_STORE_CTX_new());
  if (!leaf_certificate || !store || !context ||
      X509_STORE_CTX_init(context.get(), store.get(), leaf_certificate.get(), untrusted.get()) !=
          1) {
    ERR_clear_error();
    verdict.problems.push_back({ChainFault::kOther, -1, "OpenSSL cannot read the chain"});
    return verdict;
  }
  // These settings follow the init call, which resets the context. The callback reads this
  // pointer, so it must be in place before verification.
  X509_STORE_CTX_set_app_data(context.get(), &verdict.problems);
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
  X509_VERIFY_PARAM_set_time(parameters, static_cast<time_t>(at));
  X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_X509_STRICT);
  // Only this use has a purpose OpenSSL can check during verification; code signing is judged by
  // ForCodeSigning afterwards.
  if (use == ChainUse::kTimeStamping)
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_TIMESTAMP_SIGN);
  // A negative result is a failure of the engine itself, which may not reach the callback. Without
  // this entry the empty list would read as success.
  if (X509_verify_cert(context.get()) < 0 && verdict.problems.empty())
    verdict.problems.push_back(ProblemOf(X509_STORE_CTX_get_error(context.get()), -1));
  ERR_clear_error();
  if (use == ChainUse::kCodeSigning && !ForCodeSigning(leaf_certificate.get()))
    verdict.problems.push_back({ChainFault::kWrongPurpose, 0, {}});
  // The context keeps ownership of this path, so its certificates are encoded into the verdict,
  // leaf first, and not freed here. It may be null when no path was built.
  if (STACK_OF(X509)* path = X509_STORE_CTX_get0_chain(context.get()))
    for (int i = 0; i < sk_X509_num(path); ++i)
      verdict.path.push_back(Encode(sk_X509_value(path, i)));
  return verdict;
}

}  // namespace kelvo
