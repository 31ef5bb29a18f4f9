/*
 * Takes apart the DER of a PKCS#7 SignedData and checks its first signer. ParseSignedData unwraps
 * the outer layers, collects the certificates and passes the signer to ParseSignerInfo; a missing
 * required field gives nullopt. From the result, SignerCertificate finds the certificate the
 * signer names, and SignerVerifies checks the signature with it, using AttributeValue,
 * DigestMatches and the platform's SignatureVerifies. Fields are read in the order the standard
 * lays them down, so the NextIf calls cannot be rearranged.
 */
#include "tools/pack/signed_data.h"

#include "tools/pack/der.h"
#include "tools/pack/signature.h"

namespace kelvo {
namespace {

constexpr char kSignedDataType[] = "1.2.840.113549.1.7.2";
constexpr char kMessageDigest[] = "1.2.840.113549.1.9.4";

// Takes the OID that opens an AlgorithmIdentifier and ignores the parameters after it. Empty when
// the element is missing or does not start with an OID.
std::string AlgorithmOid(const std::optional<DerElement>& algorithm) {
  if (!algorithm) return {};
  std::optional<DerElement> oid = DerReader(algorithm->contents).NextIf(der::kOid);
  return oid ? DottedOid(oid->contents) : std::string();
}

std::vector<SignedAttribute> Attributes(std::string_view contents) {
  std::vector<SignedAttribute> attributes;
  DerReader list(contents);
  while (std::optional<DerElement> attribute = list.NextIf(der::kSequence)) {
    DerReader fields(attribute->contents);
    std::optional<DerElement> oid = fields.NextIf(der::kOid);
    std::optional<DerElement> values = fields.NextIf(der::kSet);
    // An entry without an OID or a SET of values is skipped, and the ones after it are still read.
    if (!oid || !values) continue;
    // Values keep their tag and length, so a caller has to unwrap them, as SignerVerifies does
    // with ReadDer.
    SignedAttribute read{DottedOid(oid->contents), {}};
    DerReader each(values->contents);
    while (std::optional<DerElement> value = each.Next()) read.values.emplace_back(value->encoding);
    attributes.push_back(std::move(read));
  }
  return attributes;
}

// The signature algorithm as a certificate would name it: signer infos
// often give the key's algorithm alone, with the digest beside it.
std::string CombinedAlgorithm(const SignerInfo& signer) {
  struct Combination {
    const char* key;
    const char* digest;
    const char* combined;
  };
  static constexpr Combination kCombinations[] = {
      {"1.2.840.113549.1.1.1", "1.3.14.3.2.26", "1.2.840.113549.1.1.5"},
      {"1.2.840.113549.1.1.1", "2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.11"},
      {"1.2.840.113549.1.1.1", "2.16.840.1.101.3.4.2.2", "1.2.840.113549.1.1.12"},
      {"1.2.840.113549.1.1.1", "2.16.840.1.101.3.4.2.3", "1.2.840.113549.1.1.13"},
      {"1.2.840.10045.2.1", "1.3.14.3.2.26", "1.2.840.10045.4.1"},
      {"1.2.840.10045.2.1", "2.16.840.1.101.3.4.2.1", "1.2.840.10045.4.3.2"},
      {"1.2.840.10045.2.1", "2.16.840.1.101.3.4.2.2", "1.2.840.10045.4.3.3"},
      {"1.2.840.10045.2.1", "2.16.840.1.101.3.4.2.3", "1.2.840.10045.4.3.4"},
  };
  // The RSA key OID 1.2.840.113549.1.1.1 with SHA-256 becomes 1.2.840.113549.1.1.11,
  // sha256WithRSAEncryption. A signer that already names a combined algorithm matches no row and
  // keeps its OID, as does an unlisted pair.
  for (const Combination& combination : kCombinations)
    if (signer.signature_algorithm == combination.key &&
        signer.digest_algorithm == combination.digest)
      return combination.combined;
  return signer.signature_algorithm;
}

std::vector<Certificate> Certificates(std::string_view contents) {
  std::vector<Certificate> certificates;
  DerReader list(contents);
  // Elements that ParseCertificate returns nothing for are left out without failing the parse.
  while (std::optional<DerElement> element = list.Next())
    if (std::optional<Certificate> certificate = ParseCertificate(element->encoding))
      certificates.push_back(std::move(*certificate));
  return certificates;
}

}  // namespace

std::optional<SignerInfo> ParseSignerInfo(std::string_view der) {
  std::optional<DerElement> outer = ReadDer(der);
  if (!outer || outer->tag != der::kSequence) return std::nullopt;
  DerReader fields(outer->contents);
  fields.NextIf(der::kInteger);  // version
  std::optional<DerElement> identifier = fields.NextIf(der::kSequence);
  std::optional<DerElement> digest = fields.NextIf(der::kSequence);
  std::optional<DerElement> authenticated = fields.NextIf(der::Context(0));
  std::optional<DerElement> algorithm = fields.NextIf(der::kSequence);
  std::optional<DerElement> signature = fields.NextIf(der::kOctetString);
  std::optional<DerElement> unauthenticated = fields.NextIf(der::Context(1));
  // Both attribute sets are optional; the rest is needed to find the certificate and check the
  // signature.
  if (!identifier || !digest || !algorithm || !signature) return std::nullopt;
  DerReader issuer_and_serial(identifier->contents);
  std::optional<DerElement> issuer = issuer_and_serial.NextIf(der::kSequence);
  std::optional<DerElement> serial = issuer_and_serial.NextIf(der::kInteger);
  if (!issuer || !serial) return std::nullopt;
  SignerInfo signer;
  // The issuer is kept with its tag and length but the serial as contents alone. SignerCertificate
  // compares both byte for byte, so Certificate must hold them in the same forms.
  signer.issuer = issuer->encoding;
  signer.serial = serial->contents;
  signer.digest_algorithm = AlgorithmOid(digest);
  signer.signature_algorithm = AlgorithmOid(algorithm);
  signer.signature = signature->contents;
  // Without attributes signed_attributes stays empty, which SignerVerifies takes to mean that the
  // signature covers the content directly.
  if (authenticated) {
    // Signed as a SET, not under the [0] tag it is stored with.
    signer.signed_attributes = EncodeDer(der::kSet, authenticated->contents);
    signer.authenticated = Attributes(authenticated->contents);
  }
  if (unauthenticated) signer.unauthenticated = Attributes(unauthenticated->contents);
  return signer;
}

std::optional<SignedData> ParseSignedData(std::string_view der) {
  std::optional<DerElement> info = ReadDer(der);
  if (!info || info->tag != der::kSequence) return std::nullopt;
  DerReader info_fields(info->contents);
  std::optional<DerElement> type = info_fields.NextIf(der::kOid);
  std::optional<DerElement> wrapper = info_fields.NextIf(der::Context(0));
  if (!type || DottedOid(type->contents) != kSignedDataType || !wrapper) return std::nullopt;
  // This [0] wrapper is explicit and holds a whole SEQUENCE, hence another ReadDer; the
  // certificates' [0] below is implicit, its contents being the list itself.
  std::optional<DerElement> signed_data = ReadDer(wrapper->contents);
  if (!signed_data || signed_data->tag != der::kSequence) return std::nullopt;
  DerReader fields(signed_data->contents);
  fields.NextIf(der::kInteger);  // version
  fields.NextIf(der::kSet);      // digest algorithms
  std::optional<DerElement> encapsulated = fields.NextIf(der::kSequence);
  std::optional<DerElement> certificates = fields.NextIf(der::Context(0));
  // Stepped over so that the SET of signers comes next.
  fields.NextIf(der::Context(1));  // revocation lists
  std::optional<DerElement> signers = fields.NextIf(der::kSet);
  if (!encapsulated || !signers) return std::nullopt;
  std::optional<DerElement> first_signer = ReadDer(signers->contents);
  std::optional<SignerInfo> signer =
      first_signer ? ParseSignerInfo(first_signer->encoding) : std::nullopt;
  if (!signer) return std::nullopt;
  SignedData data;
  DerReader content_fields(encapsulated->contents);
  std::optional<DerElement> content_type = content_fields.NextIf(der::kOid);
  std::optional<DerElement> content = content_fields.NextIf(der::Context(0));
  if (!content_type) return std::nullopt;
  data.content_type = DottedOid(content_type->contents);
  // Content that is absent or not an OCTET STRING leaves data.content empty; the parse still goes
  // on.
  if (content) {
    std::optional<DerElement> octets = ReadDer(content->contents);
    if (octets && octets->tag == der::kOctetString) data.content = octets->contents;
  }
  if (certificates) data.certificates = Certificates(certificates->contents);
  data.signer = std::move(*signer);
  return data;
}

// The pointer is into `attributes` and lasts only while that vector is alive and unchanged. An
// attribute without values is passed over, so a later one with the same OID can still match.
const std::string* AttributeValue(const std::vector<SignedAttribute>& attributes,
                                  const std::string& oid) {
  for (const SignedAttribute& attribute : attributes)
    if (attribute.oid == oid && !attribute.values.empty()) return &attribute.values[0];
  return nullptr;
}

const Certificate* SignerCertificate(const SignerInfo& signer,
                                     const std::vector<Certificate>& certificates) {
  // A serial is unique only within one issuer, so both must match.
  for (const Certificate& certificate : certificates)
    if (certificate.issuer == signer.issuer && certificate.serial == signer.serial)
      return &certificate;
  return nullptr;
}

bool DigestMatches(const std::string& algorithm, std::string_view data, std::string_view digest) {
  // Digest needs an algorithm that DigestName knows, so others end here as a mismatch.
  if (DigestName(algorithm).empty()) return false;
  Digest computed(algorithm);
  computed.Update(data.data(), data.size());
  return computed.Final() == digest;
}

bool SignerVerifies(const SignerInfo& signer, const Certificate& certificate,
                    std::string_view content) {
  std::string algorithm = CombinedAlgorithm(signer);
  if (signer.signed_attributes.empty())
    return SignatureVerifies(certificate.der, algorithm, content, signer.signature);
  // The signature covers the attributes, not the content; only the messageDigest value ties the
  // two together, so both checks have to pass. The value is an encoded OCTET STRING: for SHA-256,
  // 34 bytes, 04 20 and then the 32 of the digest. A missing or differently tagged value gives
  // false.
  const std::string* digest_value = AttributeValue(signer.authenticated, kMessageDigest);
  std::optional<DerElement> signed_digest = digest_value ? ReadDer(*digest_value) : std::nullopt;
  return signed_digest && signed_digest->tag == der::kOctetString &&
         DigestMatches(signer.digest_algorithm, content, signed_digest->contents) &&
         SignatureVerifies(certificate.der, algorithm, signer.signed_attributes, signer.signature);
}

}  // namespace kelvo
