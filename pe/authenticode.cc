/*
 * Reads the certificate table that a PE file's security directory points to, and works out which
 * parts of the file a signature's hash covers. ReadCertificateTable checks the table's place and
 * size before it reads the bytes, then SplitEntries cuts them into signatures without their
 * headers. Its result feeds ImageHashRanges, which needs the offset, size and bytes_after set
 * there. An image without a table gives nullopt, while one that breaks a rule raises EBadImage.
 */
#include "pe/authenticode.h"

#include "base/messages.h"
#include "pe/bytes.h"

namespace kelvo {
namespace {

constexpr size_t kEntryHeaderSize = 8;  // dwLength, wRevision, wCertificateType
constexpr uint16_t kRevision1 = 0x0100;
constexpr uint16_t kRevision2 = 0x0200;
constexpr uint16_t kPkcsSignedData = 0x0002;
// Far more than any signature; a larger table is not read into memory.
constexpr int64_t kMaxTableSize = 64 << 20;

[[noreturn]] void Malformed(const PeImage& image, const std::string& what) {
  throw EBadImage("\"" + image.FilePath() + "\": malformed certificate table: " + what);
}

// Entries follow each other on 8-byte boundaries.
std::vector<std::string> SplitEntries(const PeImage& image, const std::string& table) {
  std::vector<std::string> signatures;
  size_t at = 0;
  while (at < table.size()) {
    std::string entry = "entry " + std::to_string(signatures.size() + 1) + " (table offset " +
                        std::to_string(at) + ")";
    if (table.size() - at < kEntryHeaderSize) Malformed(image, entry + " is cut short");
    const auto* header = reinterpret_cast<const unsigned char*>(table.data() + at);
    uint32_t length = GetU32(header);
    uint16_t revision = GetU16(header + 4), type = GetU16(header + 6);
    // The length counts the header too. Without this check the subtraction for the signature's
    // size would wrap below 8, and a length of 0 would keep the loop at the same entry.
    if (length < kEntryHeaderSize)
      Malformed(image,
                entry + " is " + std::to_string(length) + " bytes long, shorter than its header");
    // Compared with what is left, because at + length could overflow where size_t has 32 bits.
    if (length > table.size() - at)
      Malformed(image, entry + " is " + std::to_string(length) +
                           " bytes long and runs past the table's end");
    if (revision != kRevision1 && revision != kRevision2)
      Malformed(image, entry + " has the unknown revision " + Hex(revision));
    if (type != kPkcsSignedData)
      Malformed(image, entry + " is of type " + Hex(type) + ", not a PKCS#7 signature");
    signatures.push_back(table.substr(at + kEntryHeaderSize, length - kEntryHeaderSize));
    // An entry of 13 bytes holds 5 bytes of signature, and the next one starts 16 bytes after it.
    // If the last entry lacks its padding, `at` passes the table's end and the loop stops.
    at += AlignUp(length, 8);
  }
  return signatures;
}

}  // namespace

std::optional<CertificateTable> ReadCertificateTable(File& file, const PeImage& image) {
  DataDirectory directory = image.Directory(kSecurityDirectory);
  if (!directory.Present()) return std::nullopt;
  CertificateTable table;
  table.offset = directory.rva;  // a file offset, not an address
  table.size = directory.size;
  if (table.offset + table.size > image.FileSize())
    Malformed(image, "it lies at " + Hex(directory.rva) + " (" + std::to_string(directory.size) +
                         " bytes), past the end of the file (" + Hex(image.FileSize()) + ")");
  if (table.offset < image.EndOfSectionData())
    Malformed(image, "it lies at " + Hex(directory.rva) + ", inside the image's sections");
  // Checked before the buffer is allocated, since the size comes from the file.
  if (table.size > kMaxTableSize)
    Malformed(image, "it is " + std::to_string(table.size) + " bytes long");
  std::string bytes(static_cast<size_t>(table.size), '\0');
  if (!ReadAt(file, table.offset, bytes.data(), bytes.size())) throw EReadError(kStreamReadError);
  table.signatures = SplitEntries(image, bytes);
  if (table.signatures.empty()) Malformed(image, "it holds no entry");
  table.bytes_after = image.FileSize() - (table.offset + table.size);
  return table;
}

std::vector<ByteRange> ImageHashRanges(const PeImage& image, const CertificateTable& table) {
  auto checksum = static_cast<int64_t>(image.ChecksumOffset());
  auto directory = static_cast<int64_t>(image.DirectoryOffset(kSecurityDirectory));
  // The gaps are the 4-byte checksum, the 8-byte security directory entry and the table itself,
  // which signing changes. With the checksum at 0xD8 and the directory entry at 0x118, the second
  // range is 0x3C bytes from 0xDC and the third starts at 0x120.
  return {{0, checksum},
          {checksum + 4, directory - (checksum + 4)},
          {directory + 8, table.offset - (directory + 8)},
          {table.offset + table.size, table.bytes_after}};
}

}  // namespace kelvo
