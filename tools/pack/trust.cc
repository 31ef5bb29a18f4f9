/*
 * Turns one signature into report lines and findings on whether it will be trusted. AssessTrust
 * parses it and hands it to an Assessment, which first looks for a timestamp, because a verified
 * one sets the moment at which the signer's chain is judged; without one that moment is
 * anchors.now. VerifyChain gives the verdicts, and the code here puts them into words. Findings
 * are reasons for distrust, while `sound` turns false only for a timestamp or certificate
 * signature that fails to verify, so callers can treat the two differently.
 */
#include "tools/pack/trust.h"

#include <algorithm>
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
// Looked up among a countersignature's authenticated attributes, so the time is covered by its
// signature.
constexpr char kSigningTime[] = "1.2.840.113549.1.9.5";
// The content type a token must have before its content is read as timestamp information.
constexpr char kTimestampInfo[] = "1.2.840.113549.1.9.16.1.4";

// What either kind of timestamp yields. When `fault` is empty, `authority` is set; `time` may
// still be missing if its encoding could not be read, so it has to be checked separately.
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

// Encodings that do not parse are left out without an error, so the result may be shorter than the
// input or empty.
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
  // Returns false when the structure is not as expected. A digest that belongs to another
  // signature is a different case: the structure is fine, so the result is true and the fault is
  // recorded in `timestamp`.
  std::optional<DerElement> outer = ReadDer(info);
  if (!outer || outer->tag != der::kSequence) return false;
  DerReader fields(outer->contents);
  // Fields are taken in their encoded order; those whose result is dropped are read just to reach
  // the ones after them.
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
  // The digest ties the token to this signature. Without the comparison, a genuine token made for
  // some other signature would lend its time to this one.
  if (!DigestMatches(DottedOid(oid->contents), stamped.signature, digest->contents))
    timestamp.fault = "it stamps another signature";
  return true;
}

Timestamp Rfc3161Timestamp(const std::string& token, const SignerInfo& stamped) {
  Timestamp timestamp{"RFC 3161", {}, {}, {}, {}};
  std::optional<SignedData> data = ParseSignedData(token);
  // ReadTimestampInfo runs last, once the content type is known to match, and fills in the time as
  // a side effect.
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
  // A copy, because `data` ends with this function.
  timestamp.authority = *authority;
  // A fault found while reading the content is kept: the more telling "it stamps another
  // signature" is not overwritten, and the signature check is then skipped.
  if (timestamp.fault.empty() && !SignerVerifies(data->signer, *authority, data->content))
    timestamp.fault = "its signature does not verify";
  return timestamp;
}

Timestamp Countersignature(const std::string& encoding, const SignerInfo& stamped,
                           const std::vector<Certificate>& certificates) {
  // Unlike a token, a countersignature is a bare signer entry here, so the certificates of the
  // signature around it are used to find its authority.
  Timestamp timestamp{"countersignature", {}, {}, certificates, {}};
  std::optional<SignerInfo> signer = ParseSignerInfo(encoding);
  // A failure at any step carries through as null, so the one check below covers an unreadable
  // signer, a missing attribute and an unreadable value, and `signer` holds a value after it.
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
  // What is verified is the stamped signature's own value, so no digest comparison like the one
  // for tokens is needed to tie the two together.
  if (!SignerVerifies(*signer, *authority, stamped.signature))
    timestamp.fault = "its signature does not verify";
  return timestamp;
}

std::optional<Timestamp> FindTimestamp(const SignedData& data) {
  const SignerInfo& signer = data.signer;
  // A token takes precedence. If both kinds are present the countersignature is not looked at,
  // even when the token turns out to have a fault.
  if (const std::string* token = AttributeValue(signer.unauthenticated, kRfc3161Timestamp))
    return Rfc3161Timestamp(*token, signer);
  if (const std::string* counter = AttributeValue(signer.unauthenticated, kCountersignature))
    return Countersignature(*counter, signer, data.certificates);
  return std::nullopt;
}

std::string ValidityText(const Certificate& certificate) {
  return "valid from " + TimeText(certificate.not_before) + " to " +
         TimeText(certificate.not_after);
}

std::string PurposesText(const Certificate& certificate) {
  if (!certificate.purposes) return "no purpose";
  std::string purposes;
  for (const std::string& purpose : *certificate.purposes)
    purposes += (purposes.empty() ? "" : ", ") + PurposeName(purpose);
  return purposes;
}

std::vector<std::string> DersOf(const std::vector<Certificate>& certificates) {
  std::vector<std::string> ders;
  for (const Certificate& certificate : certificates) ders.push_back(certificate.der);
  return ders;
}

// A chain as the engine built it, its certificates read for their words.
struct ReadChain {
  std::vector<Certificate> path;
  // Depth 0 is the leaf. A depth outside the path, such as a negative one, gives the last
  // certificate; `path` must therefore not be empty, which ReadPath sees to.
  std::string Subject(int depth) const {
    return depth >= 0 && depth < static_cast<int>(path.size()) ? path[depth].subject_text
                                                               : path.back().subject_text;
  }
  // Reads from the leaf upwards, for example "Signer < Issuing CA < Root CA".
  std::string Text() const {
    std::string text;
    for (const Certificate& certificate : path)
      text += (text.empty() ? "" : " < ") + certificate.subject_text;
    return text;
  }
};

ReadChain ReadPath(const ChainVerdict& verdict, const Certificate& leaf) {
  ReadChain chain;
  for (const std::string& der : verdict.path)
    if (std::optional<Certificate> certificate = ParseCertificate(der))
      chain.path.push_back(std::move(*certificate));
  // The leaf stands in when no certificate of the verdict could be read, since Subject and Words
  // use path.back() without checking.
  if (chain.path.empty()) chain.path.push_back(leaf);
  return chain;
}

// Matches the exact depth: the callers ask with 0, so a fault in an issuer is not charged to the
// signer's own certificate.
bool Has(const ChainVerdict& verdict, ChainFault fault, int depth) {
  for (const ChainProblem& problem : verdict.problems)
    if (problem.fault == fault && problem.depth == depth) return true;
  return false;
}

// A problem of a chain, for the findings and for the chain's line.
struct ProblemWords {
  std::string finding;
  std::string line;
};

// Builds the report of a single signature. It keeps references to the anchors and the label, so
// both must outlive it, and Assess moves the report out, so an object is good for one call.
class Assessment {
 public:
  Assessment(const TrustAnchors& anchors, const std::string& label)
      : anchors_(anchors), label_(label) {}

  TrustReport Assess(const SignedData& data) {
    const Certificate* signer = SignerCertificate(data.signer, data.certificates);
    if (!signer) {
      // Without this certificate there is no leaf to start a chain from, so the timestamp is not
      // examined either.
      Find("the signer's certificate is not in the signature",
           "  certificate: not in the signature");
      return std::move(report_);
    }
    std::optional<int64_t> signed_at = ReportTimestamp(data, *signer);
    // With a verified timestamp the chain is judged at the signing time: a certificate that
    // expired last year still passes if the timestamp falls within its validity. Without one it is
    // judged at anchors.now and fails.
    int64_t at = signed_at.value_or(anchors_.now);
    ChainVerdict verdict =
        VerifyChain(signer->der, DersOf(data.certificates), anchors_, at, ChainUse::kCodeSigning);
    // The certificate's line comes before the chain's line, and the `true` below tells ReportChain
    // that the leaf's validity and purpose have been reported already.
    ReportCertificate(*signer, verdict, signed_at);
    ReportChain("chain", ReadPath(verdict, *signer), verdict, at, true);
    return std::move(report_);
  }

 private:
  // The time the signature was made, when a sound timestamp tells it.
  std::optional<int64_t> ReportTimestamp(const SignedData& data, const Certificate& signer) {
    std::optional<Timestamp> timestamp = FindTimestamp(data);
    if (!timestamp) {
      // A missing timestamp is a finding but leaves `sound` true: nothing failed to verify.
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
      // A timestamp that is present but wrong counts against integrity. It clears `sound` and adds
      // a line, no finding, and its time is not used: the caller falls back to the present.
      report_.sound = false;
      report_.lines.push_back(
          line + ", does not verify: " + (timestamp->fault.empty() ? "no time" : timestamp->fault));
      return std::nullopt;
    }
    report_.lines.push_back(line);
    // An empty fault guarantees an authority, and the check above has made sure of the time.
    const Certificate& authority = *timestamp->authority;
    // The authority's issuers may be in the token or in the signature around it, so the engine is
    // offered both sets. For a countersignature the two sets are the same.
    std::vector<Certificate> carried = timestamp->certificates;
    carried.insert(carried.end(), data.certificates.begin(), data.certificates.end());
    // The authority's chain is judged at the time it stamped, not now, so its certificate may have
    // expired since.
    ChainVerdict verdict = VerifyChain(authority.der, DersOf(carried), anchors_, *timestamp->time,
                                       ChainUse::kTimeStamping);
    ReportChain("timestamp chain", ReadPath(verdict, authority), verdict, *timestamp->time, false);
    // The time is returned even if the authority's chain has problems. Those are reported by
    // ReportChain, and the signer's certificate is still judged at the stamped time.
    return timestamp->time;
  }

  // The signer's own certificate: its validity and purpose, as the engine
  // judged them.
  void ReportCertificate(const Certificate& signer, const ChainVerdict& verdict,
                         std::optional<int64_t> signed_at) {
    int64_t at = signed_at.value_or(anchors_.now);
    std::string when = signed_at ? "at the signing time" : "now";
    std::string line = "  certificate: " + ValidityText(signer);
    // The engine's verdict is consulted instead of comparing dates here, so this line cannot
    // contradict the chain's result.
    if (!Has(verdict, ChainFault::kNotValidAtTime, 0)) {
      line += ", valid " + when;
    } else {
      line += ", not valid " + when;
      Find("its certificate was not valid " + when + " (" + TimeText(at) + "): it is " +
           ValidityText(signer));
    }
    if (!Has(verdict, ChainFault::kWrongPurpose, 0)) {
      line += ", for code signing";
    } else {
      line += ", not for code signing (for " + PurposesText(signer) + ")";
      Find("its certificate is not for code signing, but for " + PurposesText(signer));
    }
    report_.lines.push_back(line);
  }

  // The chain's line, and a finding for each of the engine's reasons but
  // those the leaf's own line told (`leaf_told`: its validity and purpose).
  void ReportChain(const std::string& name, const ReadChain& chain, const ChainVerdict& verdict,
                   int64_t at, bool leaf_told) {
    // Needs a pass of its own, because an untrusted root may be listed before the partial chain
    // that makes it redundant.
    bool partial = false;
    for (const ChainProblem& problem : verdict.problems)
      partial = partial || problem.fault == ChainFault::kPartialChain;
    std::vector<std::string> told;
    for (const ChainProblem& problem : verdict.problems) {
      // For a timestamp chain `leaf_told` is false, so the authority's own validity and purpose
      // are told here; no other line reports them.
      bool leafs_own = leaf_told && problem.depth == 0 &&
                       (problem.fault == ChainFault::kNotValidAtTime ||
                        problem.fault == ChainFault::kWrongPurpose);
      // An engine that found no issuer may also call the last certificate
      // an untrusted root; the missing issuer is what to say.
      if (leafs_own || (partial && problem.fault == ChainFault::kUntrustedRoot)) continue;
      // The one chain fault that clears `sound`: it means the certificate's content and its
      // issuer's signature disagree. The others concern trust and become findings alone.
      if (problem.fault == ChainFault::kBadSignature) report_.sound = false;
      ProblemWords words = Words(name, chain, problem, at);
      // Compares the short wording, since some texts name no certificate: a path length problem
      // reported at two depths reads the same and is told once.
      if (std::find(told.begin(), told.end(), words.line) != told.end()) continue;
      told.push_back(words.line);
      Find(words.finding);
    }
    // Stands when nothing was told here. That includes a chain whose sole problem was the leaf's
    // validity or purpose, which the certificate's line carries.
    std::string verdict_text = "trusted by " + anchors_.description;
    if (!told.empty()) {
      verdict_text.clear();
      for (const std::string& line : told)
        verdict_text += (verdict_text.empty() ? "" : "; ") + line;
    }
    report_.lines.push_back("  " + name + ": " + chain.Text() + "; " + verdict_text);
  }

  // Gives each problem two wordings: a full sentence for the findings, which are read on their
  // own, and a short one for the chain's line, where the subjects are already listed.
  ProblemWords Words(const std::string& name, const ReadChain& chain, const ChainProblem& problem,
                     int64_t at) const {
    const std::string& roots = anchors_.description;
    std::string holds = "its " + name + " holds " + chain.Subject(problem.depth);
    std::string subject = chain.Subject(problem.depth);
    // The last certificate reached, for the faults about where the chain ends; the problem's depth
    // is not used for those.
    const Certificate& top = chain.path.back();
    switch (problem.fault) {
      case ChainFault::kNotAuthority:
        return {holds + ", which is no certificate authority but issued a certificate below it",
                subject + " is no certificate authority"};
      case ChainFault::kPathLength:
        return {"its " + name +
                    " holds more certificate authorities than a path length "
                    "constraint of one above them allows",
                "longer than a path length constraint allows"};
      case ChainFault::kCriticalExtension:
        return {holds + ", which has a critical extension of no known meaning",
                subject + " has an unknown critical extension"};
      case ChainFault::kNotValidAtTime: {
        // Added only when the depth names a certificate in the path. Subject falls back to the
        // last one, whose dates might not be those the engine objected to.
        std::string validity =
            problem.depth >= 0 && problem.depth < static_cast<int>(chain.path.size())
                ? ": it is " + ValidityText(chain.path[problem.depth])
                : "";
        return {holds + ", not valid at " + TimeText(at) + validity,
                subject + " was not valid at " + TimeText(at)};
      }
      case ChainFault::kWrongPurpose:
        return {holds + ", which is not for " + UseText(name),
                subject + " is not for " + UseText(name)};
      case ChainFault::kUntrustedRoot:
        return {
            "its " + name + " ends at " + top.subject_text + ", which " + roots + " do not hold",
            "the root is not among " + roots};
      case ChainFault::kPartialChain:
        return {
            "its " + name + " ends at " + top.subject_text + ", whose issuer " + top.issuer_text +
                " is neither in the signature nor among " + roots,
            "the issuer " + top.issuer_text + " is neither in the signature nor among " + roots};
      case ChainFault::kBadSignature:
        return {holds +
                    ", whose issuer's signature does not verify: the certificate was changed "
                    "after it was issued",
                "the issuer's signature on " + subject + " does not verify"};
      case ChainFault::kDistrusted:
        return {holds + ", which the system distrusts", subject + " is distrusted"};
      case ChainFault::kOther:
        break;
    }
    // Reached for kOther, where the engine's own text is passed on. A negative depth names no
    // certificate, so the subject is left out.
    std::string whom = problem.depth >= 0 ? subject + ": " : "";
    return {"its " + name + ": " + whom + problem.engine_text, whom + problem.engine_text};
  }

  static std::string UseText(const std::string& chain_name) {
    // Depends on the exact name "chain" that Assess passes; any other name is worded as time
    // stamping.
    return chain_name == "chain" ? "code signing" : "time stamping";
  }

  // The label goes into the finding alone, as in "signature 1: its certificate is not for code
  // signing, ...", because the lines are printed beneath their signature.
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
  // The description is worded to fit the report's sentences: "trusted by the system's roots", "is
  // not among the system's roots".
  if (ca_file.empty()) return {{}, true, "the system's roots", now};
  std::vector<std::string> roots;
  // Parsing serves as a filter: blocks that are not readable certificates are dropped, and the
  // encoded form of the rest is kept.
  for (const Certificate& root : ParseAll(PemCertificates(ReadFileText(ca_file))))
    roots.push_back(root.der);
  // A file with no usable root is an error at once; otherwise each chain would be judged against
  // an empty list and the reason would be hard to see.
  if (roots.empty())
    throw Exception("\"" + ca_file + "\" holds no PEM certificate to trust as a root");
  return {std::move(roots), false, "the roots in \"" + ca_file + "\"", now};
}

TrustReport AssessTrust(std::string_view der, const TrustAnchors& anchors,
                        const std::string& label) {
  std::optional<SignedData> data = ParseSignedData(der);
  if (!data)
    return {{"  certificate: unreadable"}, {label + ": its certificates cannot be read"}, true};
  return Assessment(anchors, label).Assess(*data);
}

}  // namespace kelvo
