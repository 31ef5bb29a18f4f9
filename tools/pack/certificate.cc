/*
 * Turns the DER bytes of a certificate into a Certificate, and names and purposes into readable
 * text. ParseCertificate splits the outer sequence, and ReadSignedPart fills in the serial, names
 * and times before it passes the extensions on to ReadExtensions. The helpers take fields off a
 * DerReader in their fixed order, so the order of the calls is part of the format. When a helper
 * reports failure, the parse gives none and the half-filled Certificate is dropped. The issuer's
 * signature is extracted here but not checked. PemCertificates is a separate entry that only
 * undoes the text encoding; its results can be given to ParseCertificate.
 */
#include "tools/pack/certificate.h"

#include <algorithm>
#include <iterator>

#include "tools/pack/der.h"

namespace kelvo {
namespace {

struct KnownOid {
  const char* oid;
  const char* name;
};

constexpr KnownOid kNameAttributes[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"1.2.840.113549.1.9.1", "E"},
};

constexpr KnownOid kPurposes[] = {
    {"1.3.6.1.5.5.7.3.1", "TLS server authentication"},
    {"1.3.6.1.5.5.7.3.2", "TLS client authentication"},
    {kCodeSigningPurpose, "code signing"},
    {"1.3.6.1.5.5.7.3.4", "e-mail protection"},
    {kTimeStampingPurpose, "time stamping"},
    {kAnyPurpose, "any purpose"},
};

constexpr char kBasicConstraints[] = "2.5.29.19";
constexpr char kExtendedKeyUsage[] = "2.5.29.37";

// An empty result means the OID is not in the table. Both callers then show the OID itself, so an
// entry must not have an empty name.
std::string Lookup(const KnownOid* begin, const KnownOid* end, const std::string& oid) {
  for (const KnownOid* known = begin; known != end; ++known)
    if (oid == known->oid) return known->name;
  return {};
}

// Shifts bind tighter than & and |, so each byte is a length or continuation marker joined with
// its share of the bits. For example 0xe9 takes the second branch: 0xc0 | 3 gives 0xc3, then 0x80
// | 0x29 gives 0xa9.
void AppendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xc0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xe0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// BMPString is UTF-16 big-endian (surrogates kept as they come), the 8-bit
// string types are taken as Latin-1 unless they are UTF-8 already.
std::string StringValue(const DerElement& value) {
  constexpr int kUtf8String = 0x0c, kBmpString = 0x1e;
  std::string text;
  if (value.tag == kUtf8String) return std::string(value.contents);
  if (value.tag == kBmpString) {
    // Takes two bytes at a time, high byte first: 0x20 0xac becomes 0x20ac and is written as e2 82
    // ac. An odd last byte is left out.
    for (size_t i = 0; i + 1 < value.contents.size(); i += 2)
      AppendUtf8(text, static_cast<unsigned char>(value.contents[i]) << 8 |
                           static_cast<unsigned char>(value.contents[i + 1]));
    return text;
  }
  // The cast matters where char is signed: without it a byte such as 0xe9 would turn negative and
  // reach AppendUtf8 as a huge code.
  for (char c : value.contents) AppendUtf8(text, static_cast<unsigned char>(c));
  return text;
}

// A Name is a sequence of sets of (OID, value) pairs. The sets are flattened into one list in
// encoded order, so the result no longer tells which attributes shared a set. A pair that lacks
// its OID or value is skipped.
std::vector<NameAttribute> NameAttributes(std::string_view name_contents) {
  std::vector<NameAttribute> attributes;
  DerReader relative_names(name_contents);
  while (std::optional<DerElement> set = relative_names.NextIf(der::kSet)) {
    DerReader pairs(set->contents);
    while (std::optional<DerElement> pair = pairs.NextIf(der::kSequence)) {
      DerReader fields(pair->contents);
      std::optional<DerElement> oid = fields.NextIf(der::kOid);
      std::optional<DerElement> value = fields.Next();
      if (oid && value) attributes.emplace_back(DottedOid(oid->contents), StringValue(*value));
    }
  }
  return attributes;
}

// False means the extension is malformed. One that is well formed but of another kind is accepted
// and leaves the certificate unchanged.
bool ReadExtension(const DerElement& extension, Certificate& certificate) {
  DerReader fields(extension.contents);
  std::optional<DerElement> oid = fields.NextIf(der::kOid);
  // This field is optional: when the next tag is not a boolean, NextIf takes nothing and the value
  // is still there for the next read.
  fields.NextIf(der::kBoolean);  // critical
  std::optional<DerElement> value = fields.NextIf(der::kOctetString);
  if (!oid || !value) return false;
  std::string name = DottedOid(oid->contents);
  std::optional<DerElement> inner = ReadDer(value->contents);
  if (name == kExtendedKeyUsage) {
    if (!inner || inner->tag != der::kSequence) return false;
    // Set before the list is read, so that an extension with no usages gives an empty list. That
    // differs from no list at all, which stands for every purpose.
    certificate.purposes.emplace();
    DerReader oids(inner->contents);
    while (std::optional<DerElement> purpose = oids.NextIf(der::kOid))
      certificate.purposes->push_back(DottedOid(purpose->contents));
  } else if (name == kBasicConstraints) {
    if (!inner || inner->tag != der::kSequence) return false;
    std::optional<DerElement> ca = DerReader(inner->contents).NextIf(der::kBoolean);
    // An absent cA flag means false, so an empty basicConstraints sequence describes a certificate
    // that is no authority.
    certificate.is_authority = ca && !ca->contents.empty() && ca->contents[0] != 0;
  }
  return true;
}

bool ReadExtensions(const DerElement& wrapper, Certificate& certificate) {
  std::optional<DerElement> list = ReadDer(wrapper.contents);
  if (!list || list->tag != der::kSequence) return false;
  DerReader extensions(list->contents);
  while (std::optional<DerElement> extension = extensions.NextIf(der::kSequence))
    if (!ReadExtension(*extension, certificate)) return false;
  // The loop ends both at the end of the list and at an element that is no sequence; only the
  // first is a well-formed list.
  return extensions.AtEnd();
}

// Nothing is stored until the required fields and both times have been read. The extensions come
// last and write to the certificate directly.
bool ReadSignedPart(std::string_view contents, Certificate& certificate) {
  DerReader fields(contents);
  fields.NextIf(der::Context(0));  // version
  std::optional<DerElement> serial = fields.NextIf(der::kInteger);
  std::optional<DerElement> algorithm = fields.NextIf(der::kSequence);
  std::optional<DerElement> issuer = fields.NextIf(der::kSequence);
  std::optional<DerElement> validity = fields.NextIf(der::kSequence);
  std::optional<DerElement> subject = fields.NextIf(der::kSequence);
  std::optional<DerElement> public_key = fields.NextIf(der::kSequence);
  if (!serial || !algorithm || !issuer || !validity || !subject || !public_key) return false;
  DerReader times(validity->contents);
  // The two reads happen from left to right, so the earlier bound comes first. Next is used
  // because a time may have either of two tags; DerTime judges the element.
  std::optional<DerElement> not_before = times.Next(), not_after = times.Next();
  std::optional<int64_t> from = not_before ? DerTime(*not_before) : std::nullopt;
  std::optional<int64_t> to = not_after ? DerTime(*not_after) : std::nullopt;
  if (!from || !to) return false;
  certificate.serial = serial->contents;
  // The names are kept with tag and length for matching, while the text below is made from the
  // contents alone.
  certificate.issuer = issuer->encoding;
  certificate.subject = subject->encoding;
  certificate.issuer_text = DescribeName(NameAttributes(issuer->contents));
  certificate.subject_text = DescribeName(NameAttributes(subject->contents));
  certificate.not_before = *from;
  certificate.not_after = *to;
  // Both identifiers are optional and must be stepped over, or the extensions behind them would
  // not be found and the certificate would pass as having none.
  fields.NextIf(0x81);  // issuerUniqueID
  fields.NextIf(0x82);  // subjectUniqueID
  if (std::optional<DerElement> extensions = fields.NextIf(der::Context(3)))
    return ReadExtensions(*extensions, certificate);
  return true;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Four characters carry 24 bits, or three bytes: "TWFu" gives "Man". Characters outside the
// alphabet are skipped, so the number left over, not the padding, decides how the text ends.
std::string Base64Decode(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = Base64Value(c);
    if (value < 0) continue;  // line breaks, padding
    bits = bits << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes += static_cast<char>(bits >> 16);
      bytes += static_cast<char>(bits >> 8 & 0xff);
      bytes += static_cast<char>(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  // Three characters hold 18 bits, of which the lowest two are filler: "TWE=" gives "Ma". Two hold
  // 12 bits with four of filler: "TQ==" gives "M". A single one is less than a byte and adds
  // nothing.
  if (count == 3) {
    bytes += static_cast<char>(bits >> 10);
    bytes += static_cast<char>(bits >> 2 & 0xff);
  } else if (count == 2) {
    bytes += static_cast<char>(bits >> 4);
  }
  return bytes;
}

}  // namespace

// The text is for display: values are not escaped, so a comma inside one looks like a separator.
// Matching needs the encoded names.
std::string DescribeName(const std::vector<NameAttribute>& name) {
  std::string text;
  for (const auto& [oid, value] : name) {
    std::string key = Lookup(std::begin(kNameAttributes), std::end(kNameAttributes), oid);
    text += (text.empty() ? "" : ", ") + (key.empty() ? oid : key) + "=" + value;
  }
  return text.empty() ? "an empty name" : text;
}

std::optional<Certificate> ParseCertificate(std::string_view bytes) {
  std::optional<DerElement> outer = ReadDer(bytes);
  if (!outer || outer->tag != der::kSequence) return std::nullopt;
  DerReader fields(outer->contents);
  std::optional<DerElement> signed_part = fields.NextIf(der::kSequence);
  std::optional<DerElement> algorithm = fields.NextIf(der::kSequence);
  std::optional<DerElement> signature = fields.NextIf(der::kBitString);
  // The emptiness check also protects the substr(1) below, which throws on an empty value.
  if (!signed_part || !algorithm || !signature || signature->contents.empty()) return std::nullopt;
  std::optional<DerElement> algorithm_oid = DerReader(algorithm->contents).NextIf(der::kOid);
  if (!algorithm_oid) return std::nullopt;
  Certificate certificate;
  certificate.der = outer->encoding;
  // The signature covers the signed part with its tag and length, so the encoding is kept here and
  // not just the contents.
  certificate.signed_part = signed_part->encoding;
  certificate.signature_algorithm = DottedOid(algorithm_oid->contents);
  certificate.signature = signature->contents.substr(1);  // after the unused-bits count
  if (!ReadSignedPart(signed_part->contents, certificate)) return std::nullopt;
  return certificate;
}

// The contents are decoded but not parsed, so an entry need not be a certificate. A block without
// its end line stops the search, and the blocks before it are still returned.
std::vector<std::string> PemCertificates(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  std::vector<std::string> certificates;
  for (size_t begin = pem.find(kBegin); begin != std::string_view::npos;
       begin = pem.find(kBegin, begin)) {
    begin += kBegin.size();
    size_t end = pem.find(kEnd, begin);
    if (end == std::string_view::npos) break;
    certificates.push_back(Base64Decode(pem.substr(begin, end - begin)));
    begin = end + kEnd.size();
  }
  return certificates;
}

// Unknown OIDs come back unchanged, so a report can still show them.
std::string PurposeName(const std::string& oid) {
  std::string name = Lookup(std::begin(kPurposes), std::end(kPurposes), oid);
  return name.empty() ? oid : name;
}

}  // namespace kelvo
