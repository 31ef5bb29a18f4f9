#include "base/system.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace kelvo {

unsigned long LastErrorCode() { return static_cast<unsigned long>(errno); }

std::string SystemMessageText(unsigned long code) {
  return code == 0 ? std::string() : std::string(strerror(static_cast<int>(code)));
}

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Shown with '/' throughout: a backslash separates directories inside the
// program as on Windows, but a Linux user reads and types slashes.
std::string FullPathName(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  if (!native.empty() && native[0] == '/') return native;
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return native;
  std::string full = buffer;
  if (full.back() != '/') full += '/';
  return full + native;
}

}  // namespace kelvo
