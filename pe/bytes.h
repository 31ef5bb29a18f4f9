// Little-endian fields of PE structures, read from and written into byte
// buffers, and exact reads at an offset of a file or of another source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file.h"
#include "base/messages.h"

namespace kelvo {

inline uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void PutU16(unsigned char* p, uint16_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}

inline void PutU32(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// `value` rounded up to a multiple of `alignment` (a power of two).
inline uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~static_cast<uint64_t>(alignment - 1);
}

// Reads exactly `count` bytes at `offset` of `file`; false when the file
// ends first or a read fails.
bool ReadAt(File& file, int64_t offset, void* buffer, size_t count);

// Where the PE readers take an image's bytes from: its file, or the parts of
// it that are at hand (pe/program_sample.h).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The name that messages give the image.
  virtual const std::string& Path() const = 0;
  // The image's length in bytes, or -1 when it cannot be had.
  virtual int64_t Size() = 0;
  // Exactly `count` bytes at `offset`; false when they cannot be had.
  virtual bool ReadAt(int64_t offset, void* buffer, size_t count) = 0;
};

class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(File& file) : file_(file) {}
  const std::string& Path() const override { return file_.Path(); }
  int64_t Size() override { return file_.Size(); }
  bool ReadAt(int64_t offset, void* buffer, size_t count) override {
    return kelvo::ReadAt(file_, offset, buffer, count);
  }

 private:
  File& file_;
};

}  // namespace kelvo
