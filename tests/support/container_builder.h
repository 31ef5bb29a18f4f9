// Builds payload containers in memory for tests, with ways to damage them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>

namespace kelvo::testing {

inline void AppendInt32(std::string& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string ZlibStream(const std::string& data, int level = 9) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
  out.resize(size);
  return out;
}

// Bytes that do not compress, the same for the same seed.
inline std::string RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

inline std::string EntryHeaderBytes(const std::string& name, int32_t size) {
  std::string out;
  AppendInt32(out, static_cast<int32_t>(name.size()));
  out += name;
  AppendInt32(out, size);
  return out;
}

class ContainerBuilder {
 public:
  ContainerBuilder& Entry(const std::string& name, const std::string& data, int level = 9) {
    return Raw(EntryHeaderBytes(name, static_cast<int32_t>(data.size())) + ZlibStream(data, level),
               1);
  }
  // Bytes appended as they are; `entries` is how many entries they count as.
  ContainerBuilder& Raw(const std::string& bytes, int entries = 0) {
    body_ += bytes;
    count_ += entries;
    return *this;
  }
  ContainerBuilder& Count(int32_t count) {
    count_override_ = count;
    has_override_ = true;
    return *this;
  }
  std::string Bytes() const {
    std::string out;
    AppendInt32(out, has_override_ ? count_override_ : count_);
    return out + body_;
  }
  size_t Size() const { return 4 + body_.size(); }

 private:
  std::string body_;
  int32_t count_ = 0;
  int32_t count_override_ = 0;
  bool has_override_ = false;
};

}  // namespace kelvo::testing
