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

namespace kelvo {

inline constexpr size_t kInputBlockSize = 65536;
inline constexpr size_t kOutputPieceSize = 61440;

struct EntryHeader {
  std::string name;
  int32_t size = 0;
};

// Why `name` cannot be unpacked as the file it names, in words that follow
// "Entry name "...""; empty when it can. Refused: names that leave the
// target directory (absolute, a drive, UNC, a ".." component), a NUL byte
// (the system would end the name there), and what Windows reads as
// something else than a plain file: device names (CON, NUL, COM1, ...,
// also with an extension), a ':' (a stream of another file), one of <>"|?*
// or a control character, a component ending in a dot or a space.
std::string EntryNameProblem(const std::string& name);
bool IsSafeEntryName(const std::string& name);

// The refusal of an unsafe `name` with its reason, a NUL byte shown as \0.
std::string UnsafeEntryNameMessage(const std::string& name);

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
  void ReadExact(void* buffer, size_t count);

  std::unique_ptr<ContainerInput> input_source_;
  ContainerInput& container_;
  int64_t size_;
  std::vector<unsigned char> input_;  // one input block, reused per entry
};

}  // namespace kelvo
