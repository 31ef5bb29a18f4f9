#include "base/system.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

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

std::string FullPathName(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return path;
  std::string full = buffer;
  if (full.back() != '/') full += '/';
  return full + path;
}

}  // namespace kelvo
