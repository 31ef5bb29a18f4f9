/*
 * Checks every signature in a PE file's certificate table and words the outcome. CheckSignatures
 * reads the table, works out which byte ranges the image hash covers and hands each entry to one
 * Checker, which collects lines, warnings, findings and the sound flag. For each signature
 * Describe decides whether it holds, and Judge then assesses trust for those that do. Signatures
 * nested in an entry go through the same two steps. Take moves the report out, so it has to come
 * after the last Check.
 */
#include "tools/pack/signature.h"

#include <algorithm>

#include "base/exception.h"
#include "base/messages.h"
#include "pe/bytes.h"

namespace kelvo {
namespace {

constexpr char kPresent[] = "signature: present, ";

struct KnownOid {
  const char* oid;
  const char* name;
};

constexpr char kSha1[] = "1.3.14.3.2.26";

constexpr KnownOid kDigests[] = {
    {kSha1, "SHA-1"},
    {"2.16.840.1.101.3.4.2.1", "SHA-256"},
    {"2.16.840.1.101.3.4.2.2", "SHA-384"},
    {"2.16.840.1.101.3.4.2.3", "SHA-512"},
};

std::string Lookup(const KnownOid* begin, const KnownOid* end, const std::string& oid) {
  for (const KnownOid* known = begin; known != end; ++known)
    if (oid == known->oid) return known->name;
  return {};
}

// Hashes the ranges in order as one stream, at most 1 MiB at a time, so memory use does not grow
// with the file. A range of 2.5 MiB takes reads of 1, 1 and 0.5 MiB; an empty one takes none. A
// failed read raises rather than giving a digest of partial data.
std::string DigestOfRanges(File& file, const std::vector<ByteRange>& ranges,
                           const std::string& algorithm) {
  Digest digest(algorithm);
  std::vector<unsigned char> chunk(1 << 20);
  for (const ByteRange& range : ranges) {
    for (int64_t done = 0; done < range.size;) {
      auto count = static_cast<size_t>(std::min<int64_t>(range.size - done, chunk.size()));
      if (!ReadAt(file, range.offset + done, chunk.data(), count))
        throw EReadError(kStreamReadError);
      digest.Update(chunk.data(), count);
      done += static_cast<int64_t>(count);
    }
  }
  return digest.Final();
}

class Checker {
 public:
  Checker(File& file, const std::vector<ByteRange>& ranges, const TrustAnchors& anchors)
      : file_(file), ranges_(ranges), anchors_(anchors) {}

  // Nested signatures are those of a table's signature, as Windows reads
  // them; theirs are not looked for, so no file makes this recurse deeply.
  void Check(const std::string& der, bool in_table = true) {
    SignatureContents contents;
    try {
      contents = ReadSignature(der);
    } catch (const Exception& error) {
      throw Exception("\"" + file_.Path() + "\": " + error.Message());
    }
    // The number counts nested signatures too: a table entry with one nested signature takes 1 and
    // 2, so the next entry is "signature 3" here while table_index_ makes it 2.
    std::string label = "signature " + std::to_string(++signature_count_);
    report_.lines.push_back(Describe(contents));
    // Describe, just above, sets holds_ for this signature; with the two calls swapped, the
    // previous signature's result would decide.
    if (holds_) Judge(der, label, contents.digest_algorithm);
    if (!in_table) return;
    ++table_index_;
    WarnOfBytesAfter(der, contents.encoded_size);
    for (const std::string& nested : contents.nested) Check(nested, false);
  }

  SignatureReport Take() {
    // Without the first test, a file where no signature holds would match 0 with 0 and get this
    // finding. One SHA-1 and one SHA-256 signature that hold give 2 and 1, so no finding.
    if (holding_ > 0 && holding_ == holding_sha1_)
      report_.findings.push_back(
          "every signature uses SHA-1, which Windows no longer accepts for code signing; "
          "sign with SHA-256");
    return std::move(report_);
  }

 private:
  std::string Describe(const SignatureContents& contents) {
    holds_ = false;
    std::string name = DigestName(contents.digest_algorithm);
    if (!contents.verifies) return Bad("signature does not verify");
    // An unknown algorithm has to be caught before DigestOfRanges, since Digest takes an OID that
    // DigestName knows.
    if (name.empty())
      return kPresent + ("cannot check: unknown digest algorithm " + contents.digest_algorithm);
    if (DigestOfRanges(file_, ranges_, contents.digest_algorithm) != contents.image_digest)
      return Bad("digest does not match the file");
    holds_ = true;
    return kPresent +
           ("digest matches (" + name + "), signed by " + DescribeName(contents.subject));
  }

  // A signature that holds: its timestamp, certificate and chain.
  void Judge(const std::string& der, const std::string& label, const std::string& digest) {
    TrustReport trust = AssessTrust(der, anchors_, label);
    report_.lines.insert(report_.lines.end(), trust.lines.begin(), trust.lines.end());
    report_.findings.insert(report_.findings.end(), trust.findings.begin(), trust.findings.end());
    // Only ever cleared, so one failing signature marks the whole report.
    if (!trust.sound) report_.sound = false;
    ++holding_;
    if (digest == kSha1) ++holding_sha1_;
  }

  // Signers pad their data to 8 bytes with zeros; more, or anything else,
  // is data hidden behind the signature.
  void WarnOfBytesAfter(const std::string& der, size_t encoded_size) {
    // The min keeps substr from throwing when encoded_size exceeds the data.
    std::string after = der.substr(std::min(encoded_size, der.size()));
    // Up to seven zero bytes pass: a signature of 1003 bytes padded to 1008 leaves 5. Eight zeros,
    // or a single other byte, give a warning.
    if (after.size() < 8 && after.find_first_not_of('\0') == std::string::npos) return;
    report_.warnings.push_back(std::to_string(after.size()) + " bytes follow signature " +
                               std::to_string(table_index_) +
                               " in the certificate table, which no signature covers");
  }

  std::string Bad(const std::string& what) {
    report_.sound = false;
    return kPresent + what;
  }

  File& file_;
  const std::vector<ByteRange>& ranges_;
  const TrustAnchors& anchors_;
  SignatureReport report_;
  int table_index_ = 0;      // of the table's signature being read, from 1
  int signature_count_ = 0;  // nested ones too, in the order they are told
  bool holds_ = false;       // the signature being read: digest and signature verify
  int holding_ = 0;          // signatures that hold
  int holding_sha1_ = 0;     // of them, those with a SHA-1 image digest
};

}  // namespace

std::string DigestName(const std::string& algorithm) {
  return Lookup(std::begin(kDigests), std::end(kDigests), algorithm);
}

SignatureReport CheckSignatures(File& file, const PeImage& image, const TrustAnchors& anchors) {
  std::optional<CertificateTable> table = ReadCertificateTable(file, image);
  if (!table) return {{"signature: none"}, {}, {}, true, false};
  // Checker keeps references to these ranges, the file and the anchors, so they must outlive it.
  std::vector<ByteRange> ranges = ImageHashRanges(image, *table);
  Checker checker(file, ranges, anchors);
  for (const std::string& signature : table->signatures) checker.Check(signature);
  SignatureReport report = checker.Take();
  if (table->bytes_after > 0)
    report.warnings.push_back(std::to_string(table->bytes_after) +
                              " bytes follow the signature (from file offset " +
                              std::to_string(table->offset + table->size) +
                              "): a signer leaves none, so they were added after signing");
  return report;
}

}  // namespace kelvo
