#include "base/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/exception.h"
#include "base/messages.h"

namespace kelvo {
namespace {

// A backslash separates directories here as it does on Windows.
std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

intptr_t OpenDescriptor(const std::string& path, int flags) {
  return ::open(NativePath(path).c_str(), flags | O_CLOEXEC, 0666);
}

}  // namespace

const intptr_t File::kNoFile = -1;

File File::Create(const std::string& path) {
  intptr_t fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_TRUNC);
  if (fd == kNoFile) {
    int code = errno;
    throw EFCreateError(FileErrorMessage(kCannotCreateFile, path, code));
  }
  return File(fd);
}

File File::OpenExclusive(const std::string& path) {
  intptr_t fd = OpenDescriptor(path, O_RDONLY);
  if (fd == kNoFile) {
    int code = errno;
    throw EFOpenError(FileErrorMessage(kCannotOpenFile, path, code));
  }
  return File(fd);
}

File File::OpenDenyWrite(const std::string& path) { return OpenExclusive(path); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoFile; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kNoFile;
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() {
  if (handle_ != kNoFile) ::close(static_cast<int>(handle_));
  handle_ = kNoFile;
}

size_t File::Read(void* buffer, size_t count) {
  ssize_t done;
  do {
    done = ::read(static_cast<int>(handle_), buffer, count);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? 0 : static_cast<size_t>(done);
}

size_t File::Write(const void* data, size_t count) {
  size_t written = 0;
  while (written < count) {
    ssize_t done = ::write(static_cast<int>(handle_),
                           static_cast<const char*>(data) + written, count - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    written += static_cast<size_t>(done);
  }
  return written;
}

int64_t File::Seek(int64_t distance, SeekOrigin origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(static_cast<int>(handle_), distance, kWhence[static_cast<int>(origin)]);
}

int64_t File::Size() {
  struct stat info;
  if (::fstat(static_cast<int>(handle_), &info) != 0) return -1;
  return info.st_size;
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateOneDirectory(const std::string& path) {
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

}  // namespace kelvo
