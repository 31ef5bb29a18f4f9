// Where a PE image keeps its Authenticode signatures and which of its bytes
// they cover. Reading the signatures themselves is the system's
// cryptography's job (kelvo-pack's signature check); this is layout only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "pe/pe_image.h"

namespace kelvo {

// The certificate table: the security directory's WIN_CERTIFICATE entries.
struct CertificateTable {
  int64_t offset = 0;  // in the file
  int64_t size = 0;
  std::vector<std::string> signatures;  // each entry's PKCS#7 SignedData, in order
  int64_t bytes_after = 0;              // file bytes after the table, which signers never leave
};

// The certificate table of `image`, read from `file`; none when the image
// carries no signature. Raises EBadImage naming what is wrong with a
// malformed table: outside the file or over the sections' data, an entry
// shorter than its header or running past the table, an unknown revision
// or an entry that is not a PKCS#7 signature.
std::optional<CertificateTable> ReadCertificateTable(File& file, const PeImage& image);

struct ByteRange {
  int64_t offset = 0;
  int64_t size = 0;
};

// The bytes the Authenticode image hash covers, in order: the whole file
// but the checksum field, the security directory's entry and `table`. Bytes
// after the table are hashed, as Windows hashes them: a signer puts the
// table at the end, so bytes added after signing break the digest.
std::vector<ByteRange> ImageHashRanges(const PeImage& image, const CertificateTable& table);

}  // namespace kelvo
