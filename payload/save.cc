#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "payload/payload.h"

namespace kelvo {

void WritePayloadContainer(const PayloadView& payload,
                           const std::string& container_path) {
  File file = File::Create(container_path);
  if (payload.size > 0 && file.Write(payload.data, payload.size) != payload.size)
    throw EWriteError(kStreamWriteError);  // the file closes on the way out
}

}  // namespace kelvo
