#include <algorithm>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "payload/payload.h"

namespace kelvo {

void WritePayloadContainer(const PayloadView& payload,
                           const std::string& container_path) {
  File file = File::Create(container_path);
  // A short write names the file and the reason; what was written stays.
  if (payload.size > 0) file.WriteAll(payload.data, payload.size);
}

void WritePayloadContainer(const PayloadView& payload, const std::string& container_path,
                           WriteProgress& progress) {
  constexpr size_t kPieceSize = 4 << 20;
  File file = File::Create(container_path);
  const auto* data = static_cast<const unsigned char*>(payload.data);
  for (size_t done = 0; done < payload.size;) {
    if (progress.StopRequested()) {
      file.Close();
      RemoveFile(container_path);
      throw EInOutError(kOperationAborted);
    }
    size_t count = std::min(kPieceSize, payload.size - done);
    file.WriteAll(data + done, count);
    done += count;
    progress.BytesWritten(static_cast<int64_t>(count));
  }
}

}  // namespace kelvo
