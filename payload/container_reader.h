// Reads a payload container file entry by entry. Shared by the unpacker and
// the container tool's listing.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "payload/entry_names.h"

namespace kelvo {

// 128 KiB: under Wine each file call costs a round through its layers,
// while pieces of a megabyte leave the caches before the system copies them
// (measured: the unpacking's thread takes a fifth less time than with 64 KiB
// and half the time it takes with 1 MiB).
inline constexpr size_t kInputBlockSize = 128 << 10;
inline constexpr size_t kOutputPieceSize = 128 << 10;

struct EntryHeader {
  std::string name;
  int32_t size = 0;
};

// Receives the decoded data of one entry, one piece at a time.
using PieceSink = std::function<void(const unsigned char* data, size_t count)>;

// Where a container's bytes come from: its file, or memory that holds it
// whole (the payload as the program maps it).
class ContainerInput {
 public:
  virtual ~ContainerInput() = default;
  // Bytes delivered; 0 at the end or on a failure.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Moves back over `count` bytes read ahead; false on a failure.
  virtual bool Unread(size_t count) = 0;
  // Bytes consumed so far.
  virtual int64_t Position() = 0;
  // The container's size, or -1 when unknown.
  virtual int64_t Size() = 0;
};

class ContainerReader {
 public:
  explicit ContainerReader(File& container);
  // The container in memory, or in `file` as `size` bytes from `offset`.
  ContainerReader(const void* data, size_t size);
  ContainerReader(File& file, int64_t offset, int64_t size);

  // The EntryCount field; raises "Stream read error" when the file ends.
  int32_t ReadEntryCount();
  // NameLength, EntryName and EntrySize, checked before anything is
  // allocated from them.
  EntryHeader ReadEntryHeader();
  // Decodes the stream that starts at the current position into pieces of
  // kOutputPieceSize (the last holds the rest). The last piece reaches the
  // sink only after the stream's end and check value were verified. Leaves
  // the file positioned on the first byte after the stream.
  void DecodeEntry(const EntryHeader& entry, const PieceSink& sink);
  // Bytes of the container consumed so far.
  int64_t Position();

 private:
  int32_t ReadInt32();
  // Raises "Stream read error" when the container ends first.
  void ReadField(void* buffer, size_t count);

  std::unique_ptr<ContainerInput> input_source_;
  ContainerInput& container_;
  int64_t size_;
  std::vector<unsigned char> input_;  // one input block, reused per entry
};

}  // namespace kelvo
