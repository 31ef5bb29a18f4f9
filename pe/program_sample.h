// The parts of a PE image that tell what kind of program it is, taken from
// its bytes as they come by in file order: a file read piece by piece, or a
// container entry as it decodes, which can be read only once. It keeps the
// first kMaxHeadersSize bytes (every header lies there) and, once these are
// known, the first kSampledDirectoryBytes of the resource directory from its
// root on: the tables and names come first there, as linkers and the wrap
// writer lay them out, the data after them. So the memory it takes stays
// bounded, whatever sizes an image declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "pe/bytes.h"

namespace kelvo {

inline constexpr size_t kSampledDirectoryBytes = 1 << 20;

class ProgramSample final : public ByteSource {
 public:
  // The sample of an image of `size` bytes, named `path` in messages.
  ProgramSample(std::string path, int64_t size);

  // The sample of `file`: what it wants, read from there. Raises EReadError
  // naming the file when it cannot be read.
  static ProgramSample OfFile(File& file);

  struct Wanted {
    int64_t offset = 0;
    size_t count = 0;  // 0: it wants nothing more
  };
  // The bytes it wants next.
  Wanted NextWanted() const;
  // `count` bytes of the image from `offset` on. Offers come in file order,
  // each where the one before it ended or later; it keeps what it wants.
  void Offer(int64_t offset, const unsigned char* data, size_t count);

  // The image as a ByteSource: reads within the bytes it kept succeed,
  // others fail as past the end of a file would.
  const std::string& Path() const override { return path_; }
  int64_t Size() override { return size_; }
  bool ReadAt(int64_t offset, void* buffer, size_t count) override;

 private:
  // Bytes [offset, offset + wanted) of the image, the first bytes.size() of
  // them at hand.
  struct Part {
    int64_t offset = 0;
    size_t wanted = 0;
    std::vector<unsigned char> bytes;
    int64_t NextOffset() const { return offset + static_cast<int64_t>(bytes.size()); }
    bool Complete() const { return bytes.size() == wanted; }
  };
  static void Fill(Part& part, int64_t offset, const unsigned char* data, size_t count);
  static bool Copy(const Part& part, int64_t offset, void* buffer, size_t count);
  // Once the headers are whole: where the resource directory is, if the
  // headers can be read and name one.
  void DecideDirectory();

  std::string path_;
  int64_t size_;
  Part head_;
  bool directory_decided_ = false;
  std::optional<Part> directory_;
};

}  // namespace kelvo
