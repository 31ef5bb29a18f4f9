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

}  // namespace kelvo
