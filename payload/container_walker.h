// Walks a whole container, checking it to its last byte, for the tools that
// read containers from anywhere (list, unpack, verify). Every fault is told
// with the entry and the offset where it was found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file.h"
#include "payload/container_progress.h"
#include "payload/container_reader.h"

namespace kelvo {

// Where a container lies in a file: a container file from its first byte to
// its last, or the payload resource inside a setup program.
struct ContainerRange {
  int64_t start = 0;
  int64_t end = 0;
  bool embedded = false;  // offsets are then told within the payload and the file
};

struct WalkedEntry {
  std::string name;
  int32_t size = 0;             // decoded bytes
  int64_t compressed_size = 0;  // bytes of its zlib stream
};

class ContainerVisitor {
 public:
  virtual ~ContainerVisitor() = default;
  // Called before an entry's data is decoded; the pieces go to the sink it
  // returns (none: they are dropped).
  virtual PieceSink EntryBegins(const EntryHeader&) { return {}; }
  // Called when the entry's stream decoded whole, to its check value.
  virtual void EntryEnds(const WalkedEntry&) {}
};

// The range of all of `file`. Raises Exception when the file is empty.
ContainerRange WholeFileRange(File& file);

// Decodes every entry of the container in `range` of `file` as the
// unpacker does (names checked, sizes, each stream's Adler-32) and checks
// that the container ends exactly at range.end: bytes after the last entry
// mean the file is not (only) a container. Raises Exception saying what is
// wrong and where (which entry, which offset); a fault in the first entry's
// header says the file is not a container.
void WalkContainer(File& file, const ContainerRange& range, ContainerVisitor& visitor);

// WalkContainer that returns the entries once the whole walk has passed,
// telling `progress` (when given) of the decoding as it goes, and handing
// the entries to `observer` (when given) as well.
std::vector<WalkedEntry> CollectEntries(File& file, const ContainerRange& range,
                                        ContainerProgress* progress = nullptr,
                                        ContainerVisitor* observer = nullptr);

}  // namespace kelvo
