#include "fingerprint/file_md5.h"

#include <algorithm>
#include <memory>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/system.h"
#include "fingerprint/md5.h"

namespace kelvo {
namespace {

// A multiple of the MD5 block, so whole reads are hashed in place.
constexpr size_t kReadBufferSize = 1 << 20;

// Hashes exactly the `size` bytes the file had when opened. A read that
// delivers nothing before then is a failure (or a file cut short under us):
// either way the digest would be wrong, so it raises instead.
Md5::Digest HashBytes(File& file, int64_t size, const std::atomic<bool>* stop) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadBufferSize]);
  Md5 md5;
  for (int64_t remaining = size; remaining > 0;) {
    if (stop && stop->load(std::memory_order_relaxed)) throw Exception(kOperationAborted);
    size_t wanted = static_cast<size_t>(std::min<int64_t>(remaining, kReadBufferSize));
    size_t delivered = file.Read(buffer.get(), wanted);
    if (delivered == 0) throw EReadError(kStreamReadError);
    md5.Update(buffer.get(), delivered);
    remaining -= static_cast<int64_t>(delivered);
  }
  // The size was taken at the open: a file still being written, or one of
  // /proc whose size says nothing, holds more.
  unsigned char beyond;
  if (file.Read(&beyond, 1) != 0)
    throw EReadError(
        FormatText(kFileGrewWhileRead, {FullPathName(file.Path()), std::to_string(size)}));
  return md5.Final();
}

}  // namespace

std::string FileMD5Hex(const std::string& file_name) {
  File file = File::OpenRegular(file_name);
  return OpenFileMD5Hex(file);
}

std::string OpenFileMD5Hex(File& file, const std::atomic<bool>* stop) {
  int64_t size = file.Size();
  if (size < 0) throw EReadError(kStreamReadError);
  return DigestHex(HashBytes(file, size, stop));
}

}  // namespace kelvo
