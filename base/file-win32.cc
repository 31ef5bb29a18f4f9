#include "base/file.h"

#include <windows.h>

#include "base/exception.h"
#include "base/messages.h"

namespace kelvo {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

intptr_t OpenHandle(const std::string& path, DWORD access, DWORD share,
                    DWORD disposition) {
  HANDLE handle = ::CreateFileA(path.c_str(), access, share, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<intptr_t>(handle);
}

}  // namespace

const intptr_t File::kNoFile = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);

File File::Create(const std::string& path) {
  intptr_t handle = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  if (handle == kNoFile)
    throw EFCreateError(FileErrorMessage(kCannotCreateFile, path, ::GetLastError()));
  return File(handle);
}

File File::OpenExclusive(const std::string& path) {
  intptr_t handle = OpenHandle(path, GENERIC_READ, 0, OPEN_EXISTING);
  if (handle == kNoFile)
    throw EFOpenError(FileErrorMessage(kCannotOpenFile, path, ::GetLastError()));
  return File(handle);
}

File File::OpenDenyWrite(const std::string& path) {
  intptr_t handle = OpenHandle(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (handle == kNoFile)
    throw EFOpenError(FileErrorMessage(kCannotOpenFile, path, ::GetLastError()));
  return File(handle);
}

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
  if (handle_ != kNoFile) ::CloseHandle(AsHandle(handle_));
  handle_ = kNoFile;
}

size_t File::Read(void* buffer, size_t count) {
  DWORD done = 0;
  if (!::ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(count), &done, nullptr))
    return 0;
  return done;
}

size_t File::Write(const void* data, size_t count) {
  DWORD done = 0;
  if (!::WriteFile(AsHandle(handle_), data, static_cast<DWORD>(count), &done, nullptr))
    return 0;
  return done;
}

int64_t File::Seek(int64_t distance, SeekOrigin origin) {
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LONG high = static_cast<LONG>(distance >> 32);
  ::SetLastError(NO_ERROR);
  DWORD low = ::SetFilePointer(AsHandle(handle_), static_cast<LONG>(distance), &high,
                               kMethods[static_cast<int>(origin)]);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return -1;
  return (static_cast<int64_t>(high) << 32) | low;
}

int64_t File::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return size.QuadPart;
}

bool DirectoryExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateOneDirectory(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr) != 0;
}

}  // namespace kelvo
