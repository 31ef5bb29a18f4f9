#include <algorithm>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "payload/payload.h"

namespace kelvo {

namespace {

// Pieces of this size keep the stop request prompt; Wine writes them faster
// than pieces of megabytes.
constexpr size_t kPieceSize = 256 << 10;

// The stop request of a write that `progress` follows, made once for both
// kinds of payload.
StopCheck StopRequestOf(WriteProgress& progress) {
  return [&progress] { return progress.StopRequested(); };
}

// Writes `size` bytes in pieces that `read_piece(offset, count)` delivers.
template <class ReadPiece>
void WriteInPieces(size_t size, ReadPiece read_piece, const std::string& container_path,
                   WriteProgress& progress) {
  File file = File::Create(container_path, StopRequestOf(progress));
  for (size_t done = 0; done < size;) {
    if (progress.StopRequested()) {
      file.Discard();
      throw Exception(kOperationAborted);
    }
    size_t count = std::min(kPieceSize, size - done);
    file.WriteAll(read_piece(done, count), count);
    done += count;
    progress.BytesWritten(static_cast<int64_t>(count));
  }
}

}  // namespace

void WritePayloadContainer(const PayloadView& payload, const std::string& container_path,
                           WriteProgress& progress) {
  const auto* data = static_cast<const unsigned char*>(payload.data);
  WriteInPieces(
      payload.size, [data](size_t offset, size_t) { return data + offset; }, container_path,
      progress);
}

void WritePayloadContainer(const PayloadInFile& payload, const std::string& container_path,
                           WriteProgress& progress) {
  File source = File::OpenDenyWrite(payload.path);
  if (source.Seek(payload.offset, SeekOrigin::kBegin) < 0) throw EReadError(kStreamReadError);
  std::vector<unsigned char> piece(std::min<size_t>(kPieceSize, payload.size));
  WriteInPieces(
      static_cast<size_t>(payload.size),
      [&](size_t, size_t count) {
        if (!ReadExact(source, piece.data(), count)) throw EReadError(kStreamReadError);
        return piece.data();
      },
      container_path, progress);
}

}  // namespace kelvo
