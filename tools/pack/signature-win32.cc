// Authenticode signatures read with the system's crypt32: CryptMsg decodes
// the PKCS#7 data and checks the signer's signature with the certificate
// it carries (no chain, no trust: chain_engine-win32.cc judges that),
// CryptDecodeObjectEx reads the indirect data and names, the base provider
// hashes.
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "base/unicode-win32.h"
#include "base/unique_handle.h"
#include "tools/pack/crypt32-win32.h"
#include "tools/pack/der.h"
#include "tools/pack/signature.h"

namespace kelvo {
namespace {

constexpr char kNestedSignature[] = "1.3.6.1.4.1.311.2.4.1";  // an unsigned attribute

// These functions give each release call the form UniqueHandle takes, a function of the handle
// alone.
void CloseMessage(HCRYPTMSG message) { Crypt().crypt_msg_close(message); }
void FreeLocal(void* memory) { ::LocalFree(memory); }
void ReleaseProvider(HCRYPTPROV provider) { ::CryptReleaseContext(provider, 0); }
void DestroyHash(HCRYPTHASH hash) { ::CryptDestroyHash(hash); }

using Message = UniqueHandle<HCRYPTMSG, CloseMessage>;
using LocalMemory = UniqueHandle<void*, FreeLocal>;
using Provider = UniqueHandle<HCRYPTPROV, ReleaseProvider>;
using Hash = UniqueHandle<HCRYPTHASH, DestroyHash>;

// Does not return, so the code after a failed check may rely on what was checked.
[[noreturn]] void NotASignature(const std::string& why) {
  throw Exception("the certificate table holds no Authenticode signature: " + why);
}

std::string AsString(const BYTE* data, DWORD size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A parameter of the message as bytes; empty when it has none.
std::vector<BYTE> Param(HCRYPTMSG message, DWORD type, DWORD index = 0) {
  // The first call, without a buffer, asks for the size. The second may use less than that, so the
  // vector is cut to what was written.
  DWORD size = 0;
  if (!Crypt().crypt_msg_get_param(message, type, index, nullptr, &size)) return {};
  std::vector<BYTE> bytes(size);
  if (!Crypt().crypt_msg_get_param(message, type, index, bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

// Decodes `size` bytes at `data` as `structure`; the result is freed with
// the owner. Null when they do not decode.
template <typename T>
const T* Decode(LPCSTR structure, const BYTE* data, DWORD size, LocalMemory& owner) {
  DWORD decoded_size = 0;
  // The flag makes crypt32 allocate the result with LocalAlloc, which is why LocalMemory frees it
  // with LocalFree. The returned pointer is valid only while `owner` lives.
  if (!Crypt().crypt_decode_object_ex(kCertificateEncoding, structure, data, size,
                                      CRYPT_DECODE_ALLOC_FLAG, nullptr, owner.Receive(),
                                      &decoded_size))
    return nullptr;
  return static_cast<const T*>(owner.Get());
}

// The messageDigest attribute must be the hash of the content without its
// outer tag and length (Authenticode's rule), which is its fields' encodings
// one after the other.
bool ContentDigestMatches(HCRYPTMSG message, const std::vector<BYTE>& content) {
  LocalMemory signer_owner, attribute_owner, fields_owner, digest_owner;
  // The structures read from these two buffers hold pointers into the same buffers, so both
  // vectors must outlive `signer` and `list`.
  std::vector<BYTE> signer_bytes = Param(message, CMSG_SIGNER_INFO_PARAM);
  std::vector<BYTE> attributes = Param(message, CMSG_SIGNER_AUTH_ATTR_PARAM);
  // Without signed attributes there is no recorded digest to compare with, which counts as no
  // match.
  if (signer_bytes.empty() || attributes.empty()) return false;
  const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signer_bytes.data());
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
  const CRYPT_ATTRIBUTE* digest_attribute = nullptr;
  // An attribute with no value or with several is passed over, so rgValue[0] exists below.
  for (DWORD i = 0; i < list->cAttr; ++i)
    if (std::string(list->rgAttr[i].pszObjId) == szOID_PKCS_9_MESSAGE_DIGEST &&
        list->rgAttr[i].cValue == 1)
      digest_attribute = &list->rgAttr[i];
  if (!digest_attribute) return false;
  // The attribute's value is itself an encoded OCTET STRING. Decoding removes its tag and length
  // and leaves the bare hash, 32 bytes for SHA-256.
  const auto* signed_digest =
      Decode<CRYPT_DATA_BLOB>(X509_OCTET_STRING, digest_attribute->rgValue[0].pbData,
                              digest_attribute->rgValue[0].cbData, digest_owner);
  const auto* fields = Decode<CRYPT_SEQUENCE_OF_ANY>(
      X509_SEQUENCE_OF_ANY, content.data(), static_cast<DWORD>(content.size()), fields_owner);
  if (!signed_digest || !fields) return false;
  try {
    Digest digest(signer->HashAlgorithm.pszObjId);
    // For the content 30 06 02 01 05 02 01 07 the fields are 02 01 05 and 02 01 07, so the six
    // bytes after 30 06 are hashed.
    for (DWORD i = 0; i < fields->cValue; ++i)
      digest.Update(fields->rgValue[i].pbData, fields->rgValue[i].cbData);
    return digest.Final() == AsString(signed_digest->pbData, signed_digest->cbData);
  } catch (const Exception&) {
    return false;  // a hash the system does not know: as OpenSSL, not verified
  }
}

// The subject's attributes in order, as pairs of dotted identifier and UTF-8 value. A relative
// name can hold several attributes, so the two levels are flattened into one list. A name that
// does not decode gives an empty list.
std::vector<NameAttribute> Subject(const CERT_INFO& certificate) {
  std::vector<NameAttribute> subject;
  LocalMemory owner;
  const auto* name = Decode<CERT_NAME_INFO>(X509_NAME, certificate.Subject.pbData,
                                            certificate.Subject.cbData, owner);
  if (!name) return subject;
  for (DWORD i = 0; i < name->cRDN; ++i) {
    for (DWORD j = 0; j < name->rgRDN[i].cRDNAttr; ++j) {
      const CERT_RDN_ATTR& attribute = name->rgRDN[i].rgRDNAttr[j];
      // The conversion takes a pointer to a blob that is not const. The copy holds the pointer and
      // length, not the bytes.
      CERT_RDN_VALUE_BLOB value = attribute.Value;
      // With no buffer the call returns the length it needs, counting the NUL: "abc" gives 4, and
      // the text is cut to 3 below.
      DWORD length = Crypt().cert_rdn_value_to_str(attribute.dwValueType, &value, nullptr, 0);
      std::wstring text(length, L'\0');
      length = Crypt().cert_rdn_value_to_str(attribute.dwValueType, &value, text.data(), length);
      text.resize(length > 0 ? length - 1 : 0);  // the count includes the NUL
      subject.emplace_back(attribute.pszObjId, Narrow(text));
    }
  }
  return subject;
}

// The signer's certificate, found by issuer and serial among those the
// message carries, checks the signature; crypt32 checks the content's
// digest too, which is checked here again for systems that do not.
bool Verifies(HCRYPTMSG message, const std::vector<BYTE>& content, SignatureContents& contents) {
  // This parameter is a CERT_INFO with just the issuer and serial number filled in, enough for the
  // lookup below but not for a check with its key.
  std::vector<BYTE> signer = Param(message, CMSG_SIGNER_CERT_INFO_PARAM);
  // A store over the certificates in the message itself. It is declared before the certificate
  // found in it, so it is closed after that certificate is released.
  Store store(Crypt().cert_open_store(CERT_STORE_PROV_MSG, kCertificateEncoding, 0, 0, message));
  if (signer.empty() || !store) return false;
  CertificateContext certificate(Crypt().cert_get_subject_certificate_from_store(
      store.Get(), kCertificateEncoding, reinterpret_cast<CERT_INFO*>(signer.data())));
  if (!certificate) return false;
  // Filled before the check, so a signature that does not verify still tells whose it claims to
  // be. It stays empty when the certificate is not found.
  contents.subject = Subject(*certificate.Get()->pCertInfo);
  // Both halves are needed: with signed attributes the signature covers the attributes, and the
  // digest among them ties the content to it.
  return Crypt().crypt_msg_control(message, 0, CMSG_CTRL_VERIFY_SIGNATURE,
                                   certificate.Get()->pCertInfo) &&
         ContentDigestMatches(message, content);
}

// The encodings of the nested signatures, one for each value of each matching attribute. Empty
// when the signer has no unsigned attributes.
std::vector<std::string> Nested(HCRYPTMSG message) {
  std::vector<std::string> nested;
  std::vector<BYTE> attributes = Param(message, CMSG_SIGNER_UNAUTH_ATTR_PARAM);
  if (attributes.empty()) return nested;
  const auto* list = reinterpret_cast<const CRYPT_ATTRIBUTES*>(attributes.data());
  for (DWORD i = 0; i < list->cAttr; ++i) {
    if (std::string(list->rgAttr[i].pszObjId) != kNestedSignature) continue;
    for (DWORD j = 0; j < list->rgAttr[i].cValue; ++j) {
      const CRYPT_ATTR_BLOB& value = list->rgAttr[i].rgValue[j];
      nested.push_back(AsString(value.pbData, value.cbData));
    }
  }
  return nested;
}

// Where the outer SEQUENCE of `der` ends: its last field decoded in place
// (not copied) ends there.
size_t EncodedSize(const std::string& der) {
  // In 30 03 02 01 05 00 00 00 the last field starts at offset 2 and takes 3 bytes, so the result
  // is 5 and the three bytes behind it are not counted. When the end cannot be found this way, the
  // whole size is returned.
  LocalMemory owner;
  DWORD size = 0;
  const auto* bytes = reinterpret_cast<const BYTE*>(der.data());
  // CRYPT_DECODE_NOCOPY_FLAG leaves the fields' pointers inside `der`; a copied field would say
  // nothing about offsets in it.
  if (!Crypt().crypt_decode_object_ex(
          kCertificateEncoding, X509_SEQUENCE_OF_ANY, bytes, static_cast<DWORD>(der.size()),
          CRYPT_DECODE_ALLOC_FLAG | CRYPT_DECODE_NOCOPY_FLAG, nullptr, owner.Receive(), &size))
    return der.size();
  const auto* fields = static_cast<const CRYPT_SEQUENCE_OF_ANY*>(owner.Get());
  if (fields->cValue == 0) return der.size();
  const CRYPT_DER_BLOB& last = fields->rgValue[fields->cValue - 1];
  // A field that does not lie within `der` cannot give an offset in it.
  if (last.pbData < bytes || last.pbData + last.cbData > bytes + der.size()) return der.size();
  return static_cast<size_t>(last.pbData + last.cbData - bytes);
}

// The encoding of an OBJECT IDENTIFIER's contents from its dotted form.
std::string OidContents(const std::string& dotted) {
  std::vector<uint64_t> arcs;
  uint64_t arc = 0;
  // The added dot closes the last number. The text must hold only digits and dots, which
  // SignatureVerifies checks before it calls this.
  for (char c : dotted + ".") {
    if (c == '.') {
      arcs.push_back(arc);
      arc = 0;
    } else {
      arc = arc * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  std::string contents;
  // The first two numbers share one value, so the loop starts at index 1; with fewer than two
  // numbers it does not run and the contents are empty. For "1.2.840" the values are 1 * 40 + 2 =
  // 42, encoded as 2A, and 840 = 6 * 128 + 72, encoded as 86 48.
  for (size_t i = arcs.size() < 2 ? arcs.size() : 1; i < arcs.size(); ++i) {
    uint64_t value = i == 1 ? arcs[0] * 40 + arcs[1] : arcs[i];
    // Seven bits to a byte, built from the last byte to the first. The last has its high bit
    // clear, and each one put before it has the bit set to say that more follow.
    std::string base128(1, static_cast<char>(value & 0x7f));
    while (value >>= 7) base128.insert(base128.begin(), static_cast<char>(0x80 | (value & 0x7f)));
    contents += base128;
  }
  return contents;
}

}  // namespace

// Throws when the bytes are not a signature of the expected form, while one that merely fails to
// verify is returned with `verifies` false.
SignatureContents ReadSignature(const std::string& der) {
  // The message type 0 leaves it to crypt32 to find the type in the data, so the type has to be
  // checked afterwards.
  Message message(
      Crypt().crypt_msg_open_to_decode(kCertificateEncoding, 0, 0, 0, nullptr, nullptr));
  // TRUE marks this as the last piece: the whole message is given in one call.
  if (!message ||
      !Crypt().crypt_msg_update(message.Get(), reinterpret_cast<const BYTE*>(der.data()),
                                static_cast<DWORD>(der.size()), TRUE))
    NotASignature("no PKCS#7 SignedData");
  std::vector<BYTE> type = Param(message.Get(), CMSG_TYPE_PARAM);
  std::vector<BYTE> signers = Param(message.Get(), CMSG_SIGNER_COUNT_PARAM);
  // Param returns an empty vector on failure, so the size is checked before the bytes are read as
  // a DWORD.
  if (type.size() != sizeof(DWORD) || *reinterpret_cast<DWORD*>(type.data()) != CMSG_SIGNED)
    NotASignature("no PKCS#7 SignedData");
  if (signers.size() != sizeof(DWORD) || *reinterpret_cast<DWORD*>(signers.data()) != 1)
    NotASignature("it has not exactly one signer");
  std::vector<BYTE> inner_type = Param(message.Get(), CMSG_INNER_CONTENT_TYPE_PARAM);
  // The content comes with its outer SEQUENCE, which both the decoding below and
  // ContentDigestMatches expect.
  std::vector<BYTE> content = Param(message.Get(), CMSG_CONTENT_PARAM);
  if (inner_type.empty() ||
      std::string(reinterpret_cast<char*>(inner_type.data())) != SPC_INDIRECT_DATA_OBJID)
    NotASignature("its content is not SpcIndirectDataContent");
  LocalMemory owner;
  const auto* indirect = Decode<SPC_INDIRECT_DATA_CONTENT>(
      SPC_INDIRECT_DATA_CONTENT_STRUCT, content.data(), static_cast<DWORD>(content.size()), owner);
  if (!indirect) NotASignature("SpcIndirectDataContent is malformed");
  SignatureContents contents;
  // The strings are copied out of memory that `owner` frees on return.
  contents.digest_algorithm = indirect->DigestAlgorithm.pszObjId;
  contents.image_digest = AsString(indirect->Digest.pbData, indirect->Digest.cbData);
  // Also fills contents.subject, through the reference.
  contents.verifies = Verifies(message.Get(), content, contents);
  contents.nested = Nested(message.Get());
  contents.encoded_size = EncodedSize(der);
  return contents;
}

// crypt32 checks a signature made over any bytes when they come as a
// signed blob, { data, algorithm, signature }, as a certificate is.
bool SignatureVerifies(const std::string& certificate, const std::string& algorithm,
                       std::string_view data, std::string_view signature) {
  CertificateContext issuer(Crypt().cert_create_certificate_context(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(certificate.data()),
      static_cast<DWORD>(certificate.size())));
  // `data` becomes the first field of a SEQUENCE, so it has to be DER already. The identifier may
  // hold only digits and dots because OidContents does arithmetic on its characters.
  if (!issuer || !ReadDer(data) || algorithm.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  std::string identifier = EncodeDer(der::kOid, OidContents(algorithm));
  // RSA's algorithm identifiers carry a NULL as their parameters, encoded as 05 00, while ECDSA's
  // carry none. The explicit length 2 keeps the zero byte, at which a plain C string would end.
  if (algorithm.rfind("1.2.840.113549.", 0) == 0) identifier += std::string("\x05\x00", 2);
  // The contents of a BIT STRING begin with the number of unused bits in the last byte. A
  // signature is made of whole bytes, so that number is 0.
  std::string blob =
      EncodeDer(der::kSequence, std::string(data) + EncodeDer(der::kSequence, identifier) +
                                    EncodeDer(der::kBitString, '\0' + std::string(signature)));
  // The structure has no const pointers, hence the cast. It refers to the bytes of `blob`, which
  // must stay unchanged until the call returns.
  CRYPT_DATA_BLOB subject{static_cast<DWORD>(blob.size()),
                          reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
  return Crypt().crypt_verify_certificate_signature_ex(
      0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_BLOB, &subject,
      CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, const_cast<CERT_CONTEXT*>(issuer.Get()), 0, nullptr);
}

// The system's base provider computes it.
struct Digest::State {
  Provider provider;  // before the hash, which is destroyed first
  Hash hash;
};

Digest::Digest(const std::string& algorithm) : state_(new State) {
  // CRYPT_VERIFYCONTEXT asks for a provider without a stored key container, since hashing needs no
  // keys; the PROV_RSA_AES type offers the SHA-2 hashes. An identifier that maps to no hash makes
  // CryptCreateHash fail, and ContentDigestMatches turns the resulting exception into false.
  if (!::CryptAcquireContextW(state_->provider.Receive(), nullptr, nullptr, PROV_RSA_AES,
                              CRYPT_VERIFYCONTEXT) ||
      !::CryptCreateHash(state_->provider.Get(), Crypt().cert_oid_to_alg_id(algorithm.c_str()), 0,
                         0, state_->hash.Receive()))
    throw Exception("Windows cannot compute the digest " + algorithm);
}

// Defaulted here, where State is a complete type.
Digest::~Digest() = default;

void Digest::Update(const void* data, size_t size) {
  ::CryptHashData(state_->hash.Get(), static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0);
}

std::string Digest::Final() {
  // 64 bytes hold the longest SHA-2 hash, SHA-512. `size` goes in as the room there is and comes
  // back as the hash's length, 32 for SHA-256. Reading the value finishes the hash, so no Update
  // may follow.
  BYTE digest[64];
  DWORD size = sizeof digest;
  if (!::CryptGetHashParam(state_->hash.Get(), HP_HASHVAL, digest, &size, 0))
    throw Exception("Windows cannot compute a digest");
  return AsString(digest, size);
}

}  // namespace kelvo
