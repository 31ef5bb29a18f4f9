// Authenticode signatures read with OpenSSL: its PKCS#7 code checks the
// signer's signature (PKCS7_NOVERIFY: no chain, no trust), its ASN.1 code
// reads SpcIndirectDataContent, its EVP code hashes.
#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "base/exception.h"
#include "tools/pack/openssl_owned-posix.h"
#include "tools/pack/signature.h"

namespace kelvo {
namespace {

constexpr char kIndirectData[] = "1.3.6.1.4.1.311.2.1.4";     // SpcIndirectDataContent
constexpr char kNestedSignature[] = "1.3.6.1.4.1.311.2.4.1";  // an unsigned attribute

// OpenSslOwned needs a function of one argument; this one frees the elements together with the
// stack.
void FreeTypes(STACK_OF(ASN1_TYPE) * types) { sk_ASN1_TYPE_pop_free(types, ASN1_TYPE_free); }

using OwnedPkcs7 = OpenSslOwned<PKCS7, PKCS7_free>;
using OwnedBio = OpenSslOwned<BIO, BIO_free_all>;
using OwnedSig = OpenSslOwned<X509_SIG, X509_SIG_free>;
using OwnedTypes = OpenSslOwned<STACK_OF(ASN1_TYPE), FreeTypes>;
using OwnedDigest = OpenSslOwned<EVP_MD_CTX, EVP_MD_CTX_free>;
using OwnedMd = OpenSslOwned<EVP_MD, EVP_MD_free>;
using OwnedX509 = OpenSslOwned<X509, X509_free>;

// The last argument, 1, asks for the dotted number even when OpenSSL knows a name for the object.
// OBJ_obj2txt returns the length the full text needs, so 128 or more means it was cut; the result
// is then empty, which equals none of the identifiers compared here, rather than a shortened
// number.
std::string Dotted(const ASN1_OBJECT* object) {
  char text[128];
  int length = OBJ_obj2txt(text, sizeof text, object, 1);
  return length > 0 && length < static_cast<int>(sizeof text) ? text : "";
}

// Takes the length from the string, so zero bytes inside a digest or an encoding are kept.
std::string Bytes(const ASN1_STRING* string) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(string)),
                     static_cast<size_t>(ASN1_STRING_length(string)));
}

[[noreturn]] void NotASignature(const std::string& why) {
  throw Exception("the certificate table holds no Authenticode signature: " + why);
}

// The DER of the SpcIndirectDataContent that the signature carries.
const ASN1_STRING& IndirectData(const PKCS7& p7) {
  const PKCS7* content = p7.d.sign->contents;
  if (!content || Dotted(content->type) != kIndirectData || !content->d.other ||
      content->d.other->type != V_ASN1_SEQUENCE)
    NotASignature("its content is not SpcIndirectDataContent");
  // For a SEQUENCE, OpenSSL keeps the complete encoding with tag and length. ReadDigest needs them
  // to decode it, and Verifies has to step over them.
  return *content->d.other->value.sequence;
}

// SpcIndirectDataContent is SEQUENCE { data, DigestInfo }; DigestInfo is
// X509_SIG's SEQUENCE { AlgorithmIdentifier, OCTET STRING }.
void ReadDigest(const ASN1_STRING& indirect, SignatureContents& contents) {
  const unsigned char* at = ASN1_STRING_get0_data(&indirect);
  OwnedTypes fields(d2i_ASN1_SEQUENCE_ANY(nullptr, &at, ASN1_STRING_length(&indirect)));
  if (!fields || sk_ASN1_TYPE_num(fields.get()) != 2 ||
      sk_ASN1_TYPE_value(fields.get(), 1)->type != V_ASN1_SEQUENCE)
    NotASignature("SpcIndirectDataContent is malformed");
  // The second field is still encoded as a whole, so it can be decoded on its own. Each d2i call
  // moves `at` past what it read, hence the new start.
  const ASN1_STRING* digest_info = sk_ASN1_TYPE_value(fields.get(), 1)->value.sequence;
  at = ASN1_STRING_get0_data(digest_info);
  OwnedSig sig(d2i_X509_SIG(nullptr, &at, ASN1_STRING_length(digest_info)));
  if (!sig) NotASignature("its DigestInfo is malformed");
  const X509_ALGOR* algorithm = nullptr;
  const ASN1_OCTET_STRING* digest = nullptr;
  // Both pointers still belong to `sig`, so their contents are copied before it is freed on
  // return.
  X509_SIG_get0(sig.get(), &algorithm, &digest);
  const ASN1_OBJECT* oid = nullptr;
  X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
  contents.digest_algorithm = Dotted(oid);
  contents.image_digest = Bytes(digest);
}

// The signer's signature covers the content without its outer tag and
// length (Authenticode's rule), which PKCS7_verify is given as the data.
bool Verifies(PKCS7& p7, const ASN1_STRING& indirect) {
  const unsigned char* at = ASN1_STRING_get0_data(&indirect);
  long length = 0;
  int tag = 0, cls = 0;
  // Moves `at` past the tag and length and sets `length` to what follows; the bit 0x80 in the
  // result reports an error. From 30 03 02 01 05 the data to verify is 02 01 05.
  if (ASN1_get_object(&at, &length, &tag, &cls, ASN1_STRING_length(&indirect)) & 0x80) return false;
  OwnedBio data(BIO_new_mem_buf(at, static_cast<int>(length)));
  bool verifies =
      data && PKCS7_verify(&p7, nullptr, nullptr, data.get(), nullptr, PKCS7_NOVERIFY) == 1;
  // A failed check leaves entries in the thread's error queue, where a later OpenSSL call's caller
  // could take them for its own.
  ERR_clear_error();
  return verifies;
}

// The subject's attributes in the certificate's order, as pairs of dotted identifier and UTF-8
// value. Empty when the message does not carry the signer's certificate.
std::vector<NameAttribute> Subject(PKCS7& p7) {
  std::vector<NameAttribute> subject;
  STACK_OF(X509)* signers = PKCS7_get0_signers(&p7, nullptr, 0);
  if (!signers) return subject;
  const X509_NAME* name = X509_get_subject_name(sk_X509_value(signers, 0));
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    unsigned char* utf8 = nullptr;
    // Allocates the text and returns a negative length on failure. The attribute is then kept with
    // an empty value, and freeing the null pointer does nothing.
    int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    std::string value = length >= 0 ? std::string(reinterpret_cast<char*>(utf8), length) : "";
    OPENSSL_free(utf8);
    subject.emplace_back(Dotted(X509_NAME_ENTRY_get_object(entry)), value);
  }
  // Only the stack is freed: it was made for this call, but the certificates in it belong to `p7`.
  sk_X509_free(signers);
  return subject;
}

// The encodings of the signatures nested in the signer's unsigned attributes, each complete, so
// each can be given to ReadSignature in turn.
std::vector<std::string> Nested(PKCS7& p7) {
  std::vector<std::string> nested;
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(&p7);
  if (!signers || sk_PKCS7_SIGNER_INFO_num(signers) == 0) return nested;
  const PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
  // The count of a null stack is -1, so a signer without unsigned attributes ends the loop at
  // once.
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(signer->unauth_attr); ++i) {
    X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(signer->unauth_attr, i);
    if (Dotted(X509_ATTRIBUTE_get0_object(attribute)) != kNestedSignature) continue;
    for (int j = 0; j < X509_ATTRIBUTE_count(attribute); ++j) {
      const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, j);
      // The value is a union; its `sequence` member may be read only for this type.
      if (value->type == V_ASN1_SEQUENCE) nested.push_back(Bytes(value->value.sequence));
    }
  }
  return nested;
}

}  // namespace

// Throws when the bytes are not a signature of the expected form. A signature that is well formed
// but does not verify is still returned, with `verifies` false and its other fields filled.
SignatureContents ReadSignature(const std::string& der) {
  const auto* at = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = at + der.size();
  OwnedPkcs7 p7(d2i_PKCS7(nullptr, &at, static_cast<long>(der.size())));
  ERR_clear_error();
  if (!p7 || !PKCS7_type_is_signed(p7.get())) NotASignature("no PKCS#7 SignedData");
  // The count of one is what lets Subject and Nested take the signer at index 0.
  if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7.get())) != 1)
    NotASignature("it has not exactly one signer");
  SignatureContents contents;
  // d2i_PKCS7 left `at` behind the last byte it used, so bytes after the signature are not
  // counted: 1000 bytes with 3 left over give 997.
  contents.encoded_size = der.size() - static_cast<size_t>(end - at);
  const ASN1_STRING& indirect = IndirectData(*p7);
  ReadDigest(indirect, contents);
  contents.verifies = Verifies(*p7, indirect);
  contents.subject = Subject(*p7);
  contents.nested = Nested(*p7);
  return contents;
}

// Checks `signature` over `data` with the certificate's key; input that cannot be decoded gives
// false, not an exception.
bool SignatureVerifies(const std::string& certificate, const std::string& algorithm,
                       std::string_view data, std::string_view signature) {
  const auto* at = reinterpret_cast<const unsigned char*>(certificate.data());
  OwnedX509 x509(d2i_X509(nullptr, &at, static_cast<long>(certificate.size())));
  int digest_nid = NID_undef, key_nid = NID_undef;
  OwnedDigest context(EVP_MD_CTX_new());
  bool verifies = false;
  // Splits a signature algorithm into its digest and key type: 1.2.840.113549.1.1.11 is SHA-256
  // with RSA. An identifier OpenSSL does not know finds no pair, and the result stays false.
  if (x509 && context &&
      OBJ_find_sigid_algs(OBJ_txt2nid(algorithm.c_str()), &digest_nid, &key_nid) == 1) {
    OwnedMd md(EVP_MD_fetch(nullptr, OBJ_nid2sn(digest_nid), nullptr));
    // Borrowed from the certificate, so it has no owner here.
    EVP_PKEY* key = X509_get0_pubkey(x509.get());
    // Errors come back as zero or negative values, so only exactly 1 counts as verified.
    verifies =
        md && key && EVP_DigestVerifyInit(context.get(), nullptr, md.get(), nullptr, key) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size()) == 1;
  }
  ERR_clear_error();
  return verifies;
}

struct Digest::State {
  OwnedMd md;
  OwnedDigest context;
};

// The fetch gives null for a digest that no loaded provider offers, which ends in the exception
// below along with a failed start.
Digest::Digest(const std::string& algorithm)
    : state_(new State{OwnedMd(EVP_MD_fetch(nullptr, DigestName(algorithm).c_str(), nullptr)),
                       OwnedDigest(EVP_MD_CTX_new())}) {
  if (!state_->md || !state_->context ||
      EVP_DigestInit_ex(state_->context.get(), state_->md.get(), nullptr) != 1)
    throw Exception("OpenSSL cannot compute the digest " + algorithm);
}

// Defaulted here, where State is a complete type.
Digest::~Digest() = default;

void Digest::Update(const void* data, size_t size) {
  EVP_DigestUpdate(state_->context.get(), data, size);
}

// `length` is the digest's real size, 32 for SHA-256, within a buffer for the largest. This
// finishes the context, so no Update may follow.
std::string Digest::Final() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context.get(), digest, &length);
  return std::string(reinterpret_cast<char*>(digest), length);
}

}  // namespace kelvo
