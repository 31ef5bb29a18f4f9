#include "tools/pack/trust.h"

#include <optional>

#include "base/exception.h"
#include "base/file.h"
#include "tools/pack/der.h"
#include "tools/pack/signature.h"
#include "tools/pack/signed_data.h"

namespace kelvo {
namespace {

constexpr char kRfc3161Timestamp[] = "1.3.6.1.4.1.311.3.3.1";  // Microsoft's unsigned attribute
constexpr char kCountersignature[] = "1.2.840.113549.1.9.6";
constexpr char kSigningTime[] = "1.2.840.113549.1.9.5";
constexpr char kTimestampInfo[] = "1.2.840.113549.1.9.16.1.4";
constexpr int kMaxChainLength = 10;

struct Timestamp {
  std::string kind;  // "RFC 3161", "countersignature"
  std::optional<int64_t> time;
  std::optional<Certificate> authority;
  std::vector<Certificate> certificates;  // to build the authority's chain from
  std::string fault;                      // empty: it verifies
};

std::string ReadFileText(const std::string& path) {
  File file = File::OpenRegular(path);
  std::string text;
  char chunk[1 << 16];
  for (size_t count; (count = file.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, count);
  return text;
}

std::vector<Certificate> ParseAll(const std::vector<std::string>& ders) {
  std::vector<Certificate> certificates;
  for (const std::string& der : ders)
    if (std::optional<Certificate> certificate = ParseCertificate(der))
      certificates.push_back(std::move(*certificate));
  return certificates;
}

// TSTInfo: version, policy, messageImprint { algorithm, digest }, serial,
// genTime, ...
bool ReadTimestampInfo(std::string_view info, const SignerInfo& stamped, Timestamp& timestamp) {
  std::optional<DerElement> outer = ReadDer(info);
  if (!outer || outer->tag != der::kSequence) return false;
  DerReader fields(outer->contents);
  fields.NextIf(der::kInteger);
  fields.NextIf(der::kOid);
  std::optional<DerElement> imprint = fields.NextIf(der::kSequence);
  fields.NextIf(der::kInteger);
  std::optional<DerElement> time = fields.NextIf(der::kGeneralizedTime);
  if (!imprint || !time) return false;
  timestamp.time = DerTime(*time);
  DerReader imprint_fields(imprint->contents);
  std::optional<DerElement> algorithm = imprint_fields.NextIf(der::kSequence);
  std::optional<DerElement> digest = imprint_fields.NextIf(der::kOctetString);
  std::optional<DerElement> oid =
      algorithm ? DerReader(algorithm->contents).NextIf(der::kOid) : std::nullopt;
  if (!oid || !digest) return false;
  if (!DigestMatches(DottedOid(oid->contents), stamped.signature, digest->contents))
    timestamp.fault = "it stamps another signature";
  return true;
}

Timestamp Rfc3161Timestamp(const std::string& token, const SignerInfo& stamped) {
  Timestamp timestamp{"RFC 3161", {}, {}, {}, {}};
  std::optional<SignedData> data = ParseSignedData(token);
  if (!data || data->content_type != kTimestampInfo ||
      !ReadTimestampInfo(data->content, stamped, timestamp)) {
    timestamp.fault = "it is no time-stamp token";
    return timestamp;
  }
  timestamp.certificates = data->certificates;
  const Certificate* authority = SignerCertificate(data->signer, data->certificates);
  if (!authority) {
    timestamp.fault = "the time-stamp authority's certificate is not in it";
    return timestamp;
  }
  timestamp.authority = *authority;
  if (timestamp.fault.empty() && !SignerVerifies(data->signer, *authority, data->content))
    timestamp.fault = "its signature does not verify";
  return timestamp;
}

Timestamp Countersignature(const std::string& encoding, const SignerInfo& stamped,
                           const std::vector<Certificate>& certificates) {
  Timestamp timestamp{"countersignature", {}, {}, certificates, {}};
  std::optional<SignerInfo> signer = ParseSignerInfo(encoding);
  const std::string* time = signer ? AttributeValue(signer->authenticated, kSigningTime) : nullptr;
  std::optional<DerElement> time_element = time ? ReadDer(*time) : std::nullopt;
  if (!time_element) {
    timestamp.fault = "it carries no signing time";
    return timestamp;
  }
  timestamp.time = DerTime(*time_element);
  const Certificate* authority = SignerCertificate(*signer, certificates);
  if (!authority) {
    timestamp.fault = "the time-stamp authority's certificate is not in the signature";
    return timestamp;
  }
  timestamp.authority = *authority;
  if (!SignerVerifies(*signer, *authority, stamped.signature))
    timestamp.fault = "its signature does not verify";
  return timestamp;
}

std::optional<Timestamp> FindTimestamp(const SignedData& data) {
  const SignerInfo& signer = data.signer;
  if (const std::string* token = AttributeValue(signer.unauthenticated, kRfc3161Timestamp))
    return Rfc3161Timestamp(*token, signer);
  if (const std::string* counter = AttributeValue(signer.unauthenticated, kCountersignature))
    return Countersignature(*counter, signer, data.certificates);
  return std::nullopt;
}

bool IssuedBy(const Certificate& subject, const Certificate& issuer) {
  return subject.issuer == issuer.subject &&
         SignatureVerifies(issuer.der, subject.signature_algorithm, subject.signed_part,
                           subject.signature);
}

const Certificate* FindIssuer(const Certificate& subject, const std::vector<Certificate>& among) {
  for (const Certificate& candidate : among)
    if (candidate.der != subject.der && IssuedBy(subject, candidate)) return &candidate;
  return nullptr;
}

bool IsRoot(const Certificate& certificate, const TrustAnchors& anchors) {
  for (const Certificate& root : anchors.roots)
    if (root.der == certificate.der) return true;
  return false;
}

struct Chain {
  std::vector<const Certificate*> path;  // from the leaf up
  enum class End { kTrustedRoot, kUntrustedRoot, kIncomplete } end = End::kIncomplete;
};

// From `leaf` to a root: first a trusted one, else the certificates
// carried. A chain that goes round or grows too long is incomplete.
Chain BuildChain(const Certificate& leaf, const std::vector<Certificate>& carried,
                 const TrustAnchors& anchors) {
  Chain chain{{&leaf}};
  while (chain.path.size() < kMaxChainLength) {
    const Certificate& current = *chain.path.back();
    if (IsRoot(current, anchors)) {
      chain.end = Chain::End::kTrustedRoot;
      return chain;
    }
    if (const Certificate* root = FindIssuer(current, anchors.roots)) {
      chain.path.push_back(root);
      chain.end = Chain::End::kTrustedRoot;
      return chain;
    }
    if (current.issuer == current.subject) {
      chain.end = Chain::End::kUntrustedRoot;
      return chain;
    }
    const Certificate* issuer = FindIssuer(current, carried);
    for (const Certificate* seen : chain.path)
      if (seen == issuer) issuer = nullptr;
    if (!issuer) break;
    chain.path.push_back(issuer);
  }
  return chain;
}

std::string ValidityText(const Certificate& certificate) {
  return "valid from " + TimeText(certificate.not_before) + " to " +
         TimeText(certificate.not_after);
}

bool ValidAt(const Certificate& certificate, int64_t time) {
  return certificate.not_before <= time && time <= certificate.not_after;
}

class Assessment {
 public:
  Assessment(const TrustAnchors& anchors, const std::string& label)
      : anchors_(anchors), label_(label) {}

  TrustReport Assess(const SignedData& data) {
    const Certificate* signer = SignerCertificate(data.signer, data.certificates);
    if (!signer) {
      Find("the signer's certificate is not in the signature",
           "  certificate: not in the signature");
      return std::move(report_);
    }
    std::optional<int64_t> signed_at = ReportTimestamp(data, *signer);
    ReportCertificate(*signer, signed_at);
    ReportChain("chain", *signer, data.certificates, signed_at.value_or(anchors_.now));
    return std::move(report_);
  }

 private:
  // The time the signature was made, when a sound timestamp tells it.
  std::optional<int64_t> ReportTimestamp(const SignedData& data, const Certificate& signer) {
    std::optional<Timestamp> timestamp = FindTimestamp(data);
    if (!timestamp) {
      Find("it has no timestamp: Windows accepts it only until " + TimeText(signer.not_after) +
               ", when its certificate expires",
           "  timestamp: none; the signature is accepted only until " + TimeText(signer.not_after) +
               ", when its certificate expires");
      return std::nullopt;
    }
    std::string time = timestamp->time ? TimeText(*timestamp->time) : "an unreadable time";
    std::string by = timestamp->authority ? ", by " + timestamp->authority->subject_text : "";
    std::string line = "  timestamp: " + time + " (" + timestamp->kind + ")" + by;
    if (!timestamp->fault.empty() || !timestamp->time) {
      report_.timestamp_sound = false;
      report_.lines.push_back(
          line + ", does not verify: " + (timestamp->fault.empty() ? "no time" : timestamp->fault));
      return std::nullopt;
    }
    report_.lines.push_back(line);
    if (!AllowsPurpose(*timestamp->authority, kTimeStampingPurpose))
      Find("its timestamp's certificate is not for time stamping");
    std::vector<Certificate> carried = timestamp->certificates;
    carried.insert(carried.end(), data.certificates.begin(), data.certificates.end());
    ReportChain("timestamp chain", *timestamp->authority, carried, *timestamp->time);
    return timestamp->time;
  }

  void ReportCertificate(const Certificate& signer, std::optional<int64_t> signed_at) {
    int64_t at = signed_at.value_or(anchors_.now);
    std::string when = signed_at ? "at the signing time" : "now";
    std::string line = "  certificate: " + ValidityText(signer);
    if (ValidAt(signer, at)) {
      line += ", valid " + when;
    } else {
      line += ", not valid " + when;
      Find("its certificate was not valid " + when + " (" + TimeText(at) + "): it is " +
           ValidityText(signer));
    }
    if (AllowsPurpose(signer, kCodeSigningPurpose)) {
      line += ", for code signing";
    } else {
      std::string purposes;
      for (const std::string& purpose : *signer.purposes)
        purposes += (purposes.empty() ? "" : ", ") + PurposeName(purpose);
      line += ", not for code signing (for " + purposes + ")";
      Find("its certificate is not for code signing, but for " + purposes);
    }
    report_.lines.push_back(line);
  }

  void ReportChain(const std::string& name, const Certificate& leaf,
                   const std::vector<Certificate>& carried, int64_t at) {
    Chain chain = BuildChain(leaf, carried, anchors_);
    std::string path;
    for (const Certificate* certificate : chain.path)
      path += (path.empty() ? "" : " < ") + certificate->subject_text;
    const Certificate& top = *chain.path.back();
    switch (chain.end) {
      case Chain::End::kTrustedRoot:
        report_.lines.push_back("  " + name + ": " + path + "; trusted by " + anchors_.description);
        break;
      case Chain::End::kUntrustedRoot:
        Find("its " + name + " ends at " + top.subject_text + ", which " + anchors_.description +
                 " do not hold",
             "  " + name + ": " + path + "; the root is not among " + anchors_.description);
        break;
      case Chain::End::kIncomplete:
        Find("its " + name + " ends at " + top.subject_text + ", whose issuer " + top.issuer_text +
                 " is neither in the signature nor among " + anchors_.description,
             "  " + name + ": " + path + "; the issuer " + top.issuer_text +
                 " is neither in the signature nor among " + anchors_.description);
        break;
    }
    for (size_t i = 1; i < chain.path.size(); ++i)
      if (!ValidAt(*chain.path[i], at))
        Find("its " + name + " holds " + chain.path[i]->subject_text + ", not valid at " +
             TimeText(at) + ": it is " + ValidityText(*chain.path[i]));
  }

  void Find(const std::string& finding, const std::string& line = {}) {
    report_.findings.push_back(label_ + ": " + finding);
    if (!line.empty()) report_.lines.push_back(line);
  }

  const TrustAnchors& anchors_;
  const std::string& label_;
  TrustReport report_;
};

}  // namespace

TrustAnchors LoadTrustAnchors(const std::string& ca_file, int64_t now) {
  if (ca_file.empty()) return {ParseAll(SystemRootCertificates()), "the system's roots", now};
  std::vector<Certificate> roots = ParseAll(PemCertificates(ReadFileText(ca_file)));
  if (roots.empty())
    throw Exception("\"" + ca_file + "\" holds no PEM certificate to trust as a root");
  return {std::move(roots), "the roots in \"" + ca_file + "\"", now};
}

TrustReport AssessTrust(std::string_view der, const TrustAnchors& anchors,
                        const std::string& label) {
  std::optional<SignedData> data = ParseSignedData(der);
  if (!data)
    return {{"  certificate: unreadable"}, {label + ": its certificates cannot be read"}, true};
  return Assessment(anchors, label).Assess(*data);
}

}  // namespace kelvo
