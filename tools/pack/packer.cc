#include "tools/pack/packer.h"

#include <zlib.h>

#include <cstdio>
#include <limits>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "payload/container_reader.h"

namespace kelvo {
namespace {

constexpr size_t kChunk = 65536;

void WriteAll(File& output, const void* data, size_t count) {
  if (output.Write(data, count) != count) throw EWriteError(kStreamWriteError);
}

void WriteInt32(File& output, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                            static_cast<unsigned char>(v >> 16),
                            static_cast<unsigned char>(v >> 24)};
  WriteAll(output, bytes, sizeof bytes);
}

int32_t CheckedSize(const PackInput& input) {
  File file = File::OpenDenyWrite(input.path);
  int64_t size = file.Size();
  if (size < 0) throw EReadError(kStreamReadError);
  if (size > std::numeric_limits<int32_t>::max())
    throw Exception("File \"" + input.path + "\" is larger than 2147483647 bytes");
  if (input.entry_name.empty() || !IsSafeEntryName(input.entry_name))
    throw Exception(FormatText(kUnsafeEntryName, {input.entry_name}));
  return static_cast<int32_t>(size);
}

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, Z_BEST_COMPRESSION) != Z_OK) throw EOutOfMemory(kOutOfMemory);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { deflateEnd(&stream_); }

  void Feed(File& output, const unsigned char* data, size_t count, bool last) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(count);
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      stream_.next_out = out_;
      stream_.avail_out = sizeof out_;
      rc = deflate(&stream_, flush);
      if (rc == Z_STREAM_ERROR) throw Exception(kDecompressionError);
      WriteAll(output, out_, sizeof out_ - stream_.avail_out);
    } while (stream_.avail_out == 0 || (last && rc != Z_STREAM_END));
  }

 private:
  z_stream stream_{};
  unsigned char out_[kChunk];
};

void PackEntry(File& output, const PackInput& input, int32_t size, PackProgress* progress) {
  WriteInt32(output, static_cast<int32_t>(input.entry_name.size()));
  WriteAll(output, input.entry_name.data(), input.entry_name.size());
  WriteInt32(output, size);
  if (progress) progress->EntryStarted(input.entry_name, size);
  File file = File::OpenDenyWrite(input.path);
  Deflater deflater;
  std::vector<unsigned char> chunk(kChunk);
  int64_t left = size;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(left, kChunk));
    size_t got = file.Read(chunk.data(), want);
    if (got != want) throw Exception("File \"" + input.path + "\" changed while packing");
    left -= static_cast<int64_t>(got);
    deflater.Feed(output, chunk.data(), got, left == 0);
    if (progress) progress->BytesRead(static_cast<int64_t>(got));
  }
  if (size == 0) deflater.Feed(output, nullptr, 0, true);
}

}  // namespace

PackInput ParsePackArgument(const std::string& argument) {
  size_t equals = argument.find('=');
  if (equals != std::string::npos) return {argument.substr(0, equals), argument.substr(equals + 1)};
  size_t slash = argument.find_last_of("/\\");
  return {argument, slash == std::string::npos ? argument : argument.substr(slash + 1)};
}

void PackContainer(const std::string& output_path, const std::vector<PackInput>& inputs,
                   PackProgress* progress) {
  std::vector<int32_t> sizes;
  for (const PackInput& input : inputs) sizes.push_back(CheckedSize(input));
  File output = File::Create(output_path);
  try {
    WriteInt32(output, static_cast<int32_t>(inputs.size()));
    for (size_t i = 0; i < inputs.size(); ++i) PackEntry(output, inputs[i], sizes[i], progress);
  } catch (...) {
    output.Close();
    std::remove(output_path.c_str());  // a partial container is no container
    throw;
  }
}

}  // namespace kelvo
