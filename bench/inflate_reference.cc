// The floor for unpacking: walks a container and inflates each stream to
// one output file with plain zlib and stdio, nothing else.
// usage: inflate-reference CONTAINER OUTPUT
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 65536;

// Header fields and zlib streams draw on the same block, whose unread bytes are those from pos up
// to len.
struct Input {
  FILE* file;
  std::vector<unsigned char> block = std::vector<unsigned char>(kBlock);
  size_t pos = 0, len = 0;

  bool Fill() {
    len = std::fread(block.data(), 1, kBlock, file);
    pos = 0;
    return len > 0;
  }
  bool Bytes(void* out, size_t count) {
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
      if (pos == len && !Fill()) return false;
      size_t n = std::min(count, len - pos);
      std::copy(block.data() + pos, block.data() + pos + n, p);
      pos += n, p += n, count -= n;
    }
    return true;
  }
  int32_t Int32() {
    unsigned char b[4] = {};
    Bytes(b, 4);
    // Least significant byte first: 2C 01 00 00 gives 300. The top byte is shifted unsigned, as 80
    // or more would not fit an int.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
};

bool InflateStream(Input& in, FILE* out) {
  z_stream z{};
  inflateInit(&z);
  std::vector<unsigned char> buffer(61440);
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Refills only a used-up block: a stream usually begins in the middle of one, right behind its
    // header fields.
    if (in.pos == in.len && !in.Fill()) break;
    z.next_in = in.block.data() + in.pos;
    z.avail_in = static_cast<uInt>(in.len - in.pos);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = inflate(&z, Z_NO_FLUSH);
      // Z_BUF_ERROR only says that no progress was possible, as when the output filled exactly
      // while the input ran out; more input lets it go on.
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
      std::fwrite(buffer.data(), 1, buffer.size() - z.avail_out, out);
    } while (z.avail_out == 0 && rc != Z_STREAM_END);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    // Steps back to the first byte zlib did not use: with len 65536 and 100 left over, pos becomes
    // 65436, where the next entry starts.
    in.pos = in.len - z.avail_in;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  Input in{std::fopen(argv[1], "rb")};
  FILE* out = std::fopen(argv[2], "wb");
  if (!in.file || !out) return 1;
  int32_t count = in.Int32();
  for (int32_t i = 0; i < count; ++i) {
    std::string name(static_cast<size_t>(in.Int32()), '\0');
    in.Bytes(name.data(), name.size());
    // Read only to step past it to the stream.
    in.Int32();
    if (!InflateStream(in, out)) return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
