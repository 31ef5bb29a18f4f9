#include "base/file.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {

bool File::ReadExact(void* buffer, size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    size_t done = Read(bytes, count);
    if (done == 0) return false;
    bytes += done;
    count -= done;
  }
  return true;
}

void File::WriteAll(const void* data, size_t count) {
  if (Write(data, count) == count) return;
  unsigned long code = LastErrorCode();
  // A short write without a system error still names the file.
  if (code == 0) throw EWriteError(FormatText(kCannotWriteFile, {FullPathName(shown_path_), kStreamWriteError}));
  throw EWriteError(FileErrorMessage(kCannotWriteFile, shown_path_, code));
}

}  // namespace kelvo
