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

int OpenDescriptor(const std::string& path, int flags) {
  return ::open(NativePath(path).c_str(), flags | O_CLOEXEC, 0666);
}

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

intptr_t FileDescriptorTraits::Invalid() { return -1; }
void FileDescriptorTraits::Close(intptr_t handle) { ::close(Descriptor(handle)); }

File File::Create(const std::string& path) {
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) throw EFCreateError(FileErrorMessage(kCannotCreateFile, path, errno));
  return File(fd, path);
}

File File::CreateNew(const std::string& path) {
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) throw EFCreateError(FileErrorMessage(kCannotCreateFile, path, errno));
  return File(fd, path);
}

File File::OpenExclusive(const std::string& path) {
  int fd = OpenDescriptor(path, O_RDONLY);
  if (fd < 0) throw EFOpenError(FileErrorMessage(kCannotOpenFile, path, errno));
  return File(fd, path);
}

File File::OpenDenyWrite(const std::string& path) { return OpenExclusive(path); }

size_t File::Read(void* buffer, size_t count) {
  ssize_t done;
  do {
    done = ::read(Descriptor(handle_.Get()), buffer, count);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? 0 : static_cast<size_t>(done);
}

size_t File::Write(const void* data, size_t count) {
  size_t written = 0;
  while (written < count) {
    ssize_t done = ::write(Descriptor(handle_.Get()),
                           static_cast<const char*>(data) + written, count - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;
    written += static_cast<size_t>(done);
  }
  return written;
}

int64_t File::Seek(int64_t distance, SeekOrigin origin) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return ::lseek(Descriptor(handle_.Get()), distance, kWhence[static_cast<int>(origin)]);
}

int64_t File::Size() {
  struct stat info;
  if (::fstat(Descriptor(handle_.Get()), &info) != 0) return -1;
  return info.st_size;
}

FileIdentity File::Identity() {
  struct stat info;
  if (::fstat(Descriptor(handle_.Get()), &info) != 0)
    throw EInOutError(FileErrorMessage(kCannotOpenFile, path_, errno));
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool DirectoryExists(const std::string& path) {
  struct stat info;
  return ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateOneDirectory(const std::string& path) {
  return ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(NativePath(path).c_str(), &info) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

void RenameReplacing(const std::string& from, const std::string& to) {
  if (::rename(NativePath(from).c_str(), NativePath(to).c_str()) != 0)
    throw EWriteError(FileErrorMessage(kCannotReplaceFile, to, errno));
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(NativePath(a).c_str(), &first) == 0 &&
         ::stat(NativePath(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace kelvo
