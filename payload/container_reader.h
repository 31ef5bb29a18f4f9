// Reads a payload container file entry by entry. Shared by the unpacker and
// the container tool's listing.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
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

class ContainerReader {
 public:
  explicit ContainerReader(File& container);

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

  File& container_;
  int64_t size_;
  std::vector<unsigned char> input_;  // one input block, reused per entry
};

}  // namespace kelvo
