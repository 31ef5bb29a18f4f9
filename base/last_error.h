// Keeps the calling thread's last error (GetLastError on Windows, errno
// elsewhere) across cleanup code that may change it, header-only so that
// the smallest helper programs can use the owners without linking base.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace kelvo {

class LastErrorKept {
 public:
#ifdef _WIN32
  LastErrorKept() : code_(::GetLastError()) {}
  ~LastErrorKept() { ::SetLastError(code_); }

 private:
  DWORD code_;
#else
  LastErrorKept() : code_(errno) {}
  ~LastErrorKept() { errno = code_; }

 private:
  int code_;
#endif
};

}  // namespace kelvo
