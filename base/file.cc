/*
 * Turns the platform layer's short write counts into exceptions, and its file identities into a
 * yes or no for two paths.
 */
#include "base/file.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {

void File::WriteAll(const void* data, size_t count) {
  if (Write(data, count) == count) return;
  // Read before the message is built, since calls made for that could replace it.
  unsigned long code = LastErrorCode();
  // A short write without a system error still names the file.
  if (code == 0)
    throw EWriteError(FormatText(kCannotWriteFile, {FullPathName(shown_path_), kStreamWriteError}));
  throw EWriteError(FileErrorMessage(kCannotWriteFile, shown_path_, code));
}

bool IsSameFile(const std::string& a, const std::string& b) {
  std::optional<FileIdentity> first = IdentityOfPath(a);
  // Without a first identity `b` is not looked up: two missing paths never count as one file.
  std::optional<FileIdentity> second = first ? IdentityOfPath(b) : std::nullopt;
  return second && SameFile(*first, *second);
}

}  // namespace kelvo
