#include "base/file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/exception.h"
#include "base/file_holders.h"
#include "base/file_identity-win32.h"
#include "base/handle-win32.h"
#include "base/held_file-win32.h"
#include "base/messages.h"
#include "base/system.h"
#include "base/unicode-win32.h"

namespace kelvo {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

HANDLE OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
  return ::CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Other programs open a new or replaced file for a moment: on-access virus
// scanners, the search indexer, cloud-sync clients, Explorer reading an
// icon, an earlier installer still ending. An operation that fails for such
// a hold is tried again for up to this long: long enough for a scanner to
// read a large installer (1.5 GB at 200 MB/s takes under 8 s), short enough
// that a hold that does not end is reported within a quarter of a minute.
constexpr DWORD kHeldFilePatienceMs = 10000;
constexpr DWORD kFirstPauseMs = 10;
constexpr DWORD kLongestPauseMs = 100;  // a stop request is seen this soon

// Calls `attempt` (true on success, the reason in the last error
// otherwise) until it succeeds, fails for a reason that waiting cannot
// mend, the patience is used up or `stop` asks to end; then the last error
// is that of the last attempt. Nothing waits when nobody holds the file.
template <class Attempt>
bool RetryWhileHeld(const std::string& path, NameUse use, const StopCheck& stop, Attempt attempt) {
  const DWORD start = ::GetTickCount();
  for (DWORD pause = kFirstPauseMs;; pause = std::min(pause * 2, kLongestPauseMs)) {
    if (attempt()) return true;
    DWORD error = ::GetLastError();
    bool give_up = ::GetTickCount() - start >= kHeldFilePatienceMs ||
                   !MayBeHeldByOthers(error, AskName(path, use), use) || (stop && stop());
    if (give_up) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(pause);
  }
}

// The message of `pattern` for `path`, which failed `use` with `error`: the
// system's reason, with what is in the way when a file of that name refuses
// `use` for good. A failure that gave up on another program's hold names
// the holders where the system can; a stopped one asks nobody, so that a
// close ends at once.
std::string FailureMessage(const char* pattern, const std::string& path, DWORD error, NameUse use,
                           const StopCheck& stop) {
  std::string message = FileErrorMessage(pattern, path, error);
  NameAnswer name = AskName(path, use);
  if (error == ERROR_ACCESS_DENIED)
    if (const char* refusal = LastingRefusal(name, use)) return message + " (" + refusal + ")";
  if (!MayBeHeldByOthers(error, name, use) || (stop && stop())) return message;
  return WithHolders(message, RestartManagerHolders(path));
}

// As OpenHandle, waiting out another program's hold on an existing file.
HANDLE OpenWaitingForHolds(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                           const StopCheck& stop) {
  NameUse use = disposition == CREATE_NEW      ? NameUse::kCreateNew
                : disposition == CREATE_ALWAYS ? NameUse::kOverwrite
                                               : NameUse::kRead;
  HANDLE handle = INVALID_HANDLE_VALUE;
  RetryWhileHeld(path, use, stop, [&] {
    handle = OpenHandle(path, access, share, disposition);
    return handle != INVALID_HANDLE_VALUE;
  });
  return handle;
}

// The path as the kernel's own calls take it ("\??\C:\dir\name",
// "\??\UNC\server\share\name"): a rename through a handle is given no
// Win32 path conversion.
std::wstring KernelPath(const std::string& path) {
  std::wstring full = Widen(FullPathName(path));
  if (full.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

// FileRenameInfoEx and its flags, which the headers for Windows 7 do not
// name.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;

// The rename request for `to`, in the variable-length layout the system
// reads. `flags` takes the place of ReplaceIfExists, whose byte its lowest
// one is: a request with kReplaceIfExists alone serves FileRenameInfo too.
std::vector<unsigned char> RenameRequest(const std::string& to, DWORD flags) {
  std::wstring name = KernelPath(to);
  size_t name_bytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  std::copy_n(reinterpret_cast<const unsigned char*>(&flags), sizeof flags, buffer.data());
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(name.begin(), name.end(), info->FileName);
  return buffer;
}

intptr_t AsInteger(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

bool IsDirectoryAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The full final path of the open file `handle` ("\\?\C:\dir\name",
// "\\?\UNC\server\share\name"); empty on a failure.
std::string FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED);
  if (length >= path.size()) {  // too small: the length asked for counts the NUL
    path.resize(length);
    length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                         FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return Narrow(path);
}

// FileIdInfo, which the headers for Windows 7 do not name.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);

// The identity of the open file `handle`, opened by the name `opened_name`.
FileIdentity IdentityOfHandle(HANDLE handle, const std::string& opened_name) {
  FileIdAnswer id;
  BY_HANDLE_FILE_INFORMATION info;
  bool has_id = ::GetFileInformationByHandleEx(handle, kFileIdInfo, &id, sizeof id);
  bool has_index = !has_id && ::GetFileInformationByHandle(handle, &info);
  return IdentityFromAnswers(has_id ? &id : nullptr, has_index ? &info : nullptr, FinalPath, handle,
                             opened_name);
}

// `path` opened for its attributes only, shared with everyone: a file or a
// directory, followed through links.
FileHandle OpenForAttributes(const std::string& path) {
  return FileHandle(::CreateFileW(Widen(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Whether this user lacks the rights that `use` needs on the existing
// file `name`: an open that asks for them and lets others do anything is
// refused, which no other program's open can cause. (A read-only file
// refuses for its attribute; a running program refuses writing as a
// sharing violation.)
bool RightsRefused(const std::wstring& name, DWORD attributes, NameUse use,
                   const NameCalls& calls) {
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
  DWORD rights = use == NameUse::kOverwrite       ? GENERIC_WRITE | DELETE
                 : use == NameUse::kReplaceRemove ? DELETE
                                                  : 0;
  if (rights == 0) return false;
  FileHandle probe(calls.create_file(name.c_str(), rights,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return !probe && ::GetLastError() == ERROR_ACCESS_DENIED;
}

// What a handle that is not a file on a disk is, in words.
const char* KindOfNonDisk(HANDLE handle) {
  return ::GetFileType(handle) == FILE_TYPE_PIPE ? "a pipe" : "a device";
}

}  // namespace

FileIdentity IdentityFromAnswers(const FileIdAnswer* id, const BY_HANDLE_FILE_INFORMATION* info,
                                 std::string (*final_path)(HANDLE), HANDLE handle,
                                 const std::string& opened_name) {
  FileIdentity identity;
  if (id) {
    identity.volume = id->volume;
    std::copy_n(id->id, 8, reinterpret_cast<BYTE*>(&identity.index));
    std::copy_n(id->id + 8, 8, reinterpret_cast<BYTE*>(&identity.index_high));
  } else if (info) {
    identity.volume = info->dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info->nFileIndexHigh) << 32) | info->nFileIndexLow;
  }
  if ((identity.index | identity.index_high) == 0) {
    identity.final_path = final_path(handle);
    if (identity.final_path.empty()) identity.final_path = FullPathName(opened_name);
  }
  return identity;
}

bool RenameOnce(HANDLE from, const std::string& to, SetFileInformation set) {
  std::vector<unsigned char> request = RenameRequest(to, kReplaceIfExists | kPosixSemantics);
  auto size = static_cast<DWORD>(request.size());
  if (set(from, kFileRenameInfoEx, request.data(), size)) return true;
  DWORD error = ::GetLastError();
  // An earlier system, or a file system without POSIX semantics, refuses
  // the request as such; any other refusal is the rename's own.
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION)
    return false;
  request[0] = kReplaceIfExists;
  return set(from, FileRenameInfo, request.data(), size) != 0;
}

const NameCalls kSystemNameCalls{::GetFileAttributesW, ::CreateFileW};

NameAnswer AskName(const std::string& path, NameUse use, const NameCalls& calls) {
  std::wstring name = Widen(path);
  DWORD attributes = calls.get_attributes(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {attributes, ::GetLastError()};
  return {attributes, ERROR_SUCCESS, RightsRefused(name, attributes, use, calls)};
}

bool IsPendingDeletion(const NameAnswer& name) {
  return name.attributes == INVALID_FILE_ATTRIBUTES &&
         (name.error == ERROR_ACCESS_DENIED || name.error == ERROR_DELETE_PENDING);
}

// Windows refuses CREATE_ALWAYS on a hidden or a system file unless the
// open asks for the same attributes, and every open for writing on a
// directory.
const char* LastingRefusal(const NameAnswer& name, NameUse use) {
  DWORD attributes = name.attributes;
  if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory of that name is in the way";
  if (use == NameUse::kOverwrite && (attributes & FILE_ATTRIBUTE_HIDDEN))
    return "a hidden file of that name is in the way";
  if (use == NameUse::kOverwrite && (attributes & FILE_ATTRIBUTE_SYSTEM))
    return "a system file of that name is in the way";
  if (name.rights_refused) return "this user may not change the file of that name";
  return nullptr;
}

// An access denial can come from a hold: a name pending deletion gives it,
// and so does a running program's image or a target open without delete
// sharing to a rename. It cannot when the file is read-only, a directory,
// hidden or system to an overwrite, or missing (then the folder is what
// refuses), nor to an open for reading (no rights to read it). A new
// temporary does not wait for a name pending deletion: the next name is
// free now.
bool MayBeHeldByOthers(DWORD error, const NameAnswer& name, NameUse use) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return true;
    case ERROR_DELETE_PENDING:
      return use == NameUse::kOverwrite || use == NameUse::kReplaceRemove;
    case ERROR_ACCESS_DENIED:
      if (use == NameUse::kRead) return false;
      if (name.attributes == INVALID_FILE_ATTRIBUTES)
        return IsPendingDeletion(name) && use != NameUse::kCreateNew;
      return (name.attributes & FILE_ATTRIBUTE_READONLY) == 0 && !LastingRefusal(name, use);
  }
  return false;
}

void CloseFileDescriptor(intptr_t handle) { ::CloseHandle(AsHandle(handle)); }

File File::Create(const std::string& path, const StopCheck& stop) {
  // DELETE, so that a stopped writing deletes the file before letting go.
  HANDLE handle =
      OpenWaitingForHolds(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS, stop);
  if (handle == INVALID_HANDLE_VALUE)
    throw EFCreateError(
        FailureMessage(kCannotCreateFile, path, ::GetLastError(), NameUse::kOverwrite, stop));
  return File(AsInteger(handle), path);
}

File File::CreateNew(const std::string& path, const std::string& shown_path,
                     const StopCheck& stop) {
  const std::string& shown = shown_path.empty() ? path : shown_path;
  // Others may delete it, so that an interrupt handler can remove it while
  // worker threads write it; neither read nor write it. DELETE access
  // renames and deletes it through this handle, and keeps out every
  // program that would open it without letting it be deleted.
  HANDLE handle = OpenWaitingForHolds(path, GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_DELETE, CREATE_NEW, stop);
  if (handle == INVALID_HANDLE_VALUE)
    throw EFCreateError(FileErrorMessage(kCannotCreateFile, shown, ::GetLastError()));
  File file(AsInteger(handle), path);
  file.ShowAs(shown);
  return file;
}

File File::OpenDenyWrite(const std::string& path, const StopCheck& stop) {
  HANDLE handle = OpenWaitingForHolds(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, stop);
  if (handle == INVALID_HANDLE_VALUE)
    throw Exception(FileErrorMessage(kCannotOpenFile, path, ::GetLastError()));
  return File(AsInteger(handle), path);
}

File File::OpenRegular(const std::string& path) {
  // A directory cannot be opened as a file; say what it is rather than
  // passing on the system's "access denied".
  if (DirectoryExists(path))
    throw Exception(FormatText(kNotRegularFile, {FullPathName(path), "a directory"}));
  File file = OpenDenyWrite(path);
  HANDLE handle = AsHandle(file.handle_.Get());
  if (::GetFileType(handle) != FILE_TYPE_DISK)
    throw Exception(FormatText(kNotRegularFile, {FullPathName(path), KindOfNonDisk(handle)}));
  return file;
}

size_t File::Read(void* buffer, size_t count) {
  DWORD done = 0;
  if (!::ReadFile(AsHandle(handle_.Get()), buffer, static_cast<DWORD>(count), &done, nullptr))
    return 0;
  return done;
}

size_t File::Write(const void* data, size_t count) {
  // In slices: one WriteFile of a very large buffer can fail for lack of
  // system memory where several smaller ones succeed.
  constexpr size_t kSlice = 64 << 20;
  size_t written = 0;
  while (written < count) {
    DWORD wanted = static_cast<DWORD>(std::min(kSlice, count - written));
    DWORD done = 0;
    if (!::WriteFile(AsHandle(handle_.Get()), static_cast<const char*>(data) + written, wanted,
                     &done, nullptr) ||
        done == 0)
      break;
    written += done;
  }
  return written;
}

int64_t File::Seek(int64_t distance, SeekOrigin origin) {
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  LARGE_INTEGER move, position;
  move.QuadPart = distance;
  if (!::SetFilePointerEx(AsHandle(handle_.Get()), move, &position,
                          kMethods[static_cast<int>(origin)]))
    return -1;
  return position.QuadPart;
}

int64_t File::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(AsHandle(handle_.Get()), &size)) return -1;
  return size.QuadPart;
}

FileIdentity File::Identity() { return IdentityOfHandle(AsHandle(handle_.Get()), path_); }

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  FileHandle file = OpenForAttributes(path);
  if (!file) return std::nullopt;
  return IdentityOfHandle(file.Get(), path);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  auto numbered = [](const FileIdentity& file) { return (file.index | file.index_high) != 0; };
  if (numbered(a) && numbered(b))
    return a.volume == b.volume && a.index == b.index && a.index_high == b.index_high;
  // A volume without file indexes: the paths, compared as Windows compares names.
  if (a.final_path.empty() || b.final_path.empty()) return false;
  std::wstring first = Widen(a.final_path), second = Widen(b.final_path);
  return ::CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

bool DirectoryExists(const std::string& path) {
  return IsDirectoryAttribute(::GetFileAttributesW(Widen(path).c_str()));
}

bool CreateOneDirectory(const std::string& path) {
  return ::CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}

bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool NameTakenAsked(const std::string& path, const NameCalls& calls) {
  NameAnswer name = AskName(path, NameUse::kCreateNew, calls);
  return name.attributes != INVALID_FILE_ATTRIBUTES || IsPendingDeletion(name);
}

bool NameTaken(const std::string& path) { return NameTakenAsked(path, kSystemNameCalls); }

PathKind KindOfPath(const std::string& path) {
  FileHandle file = OpenForAttributes(path);
  if (!file) return PathExists(path) ? PathKind::kOther : PathKind::kMissing;
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return PathKind::kOther;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.Get(), &info)) return PathKind::kOther;
  return IsDirectoryAttribute(info.dwFileAttributes) ? PathKind::kDirectory
                                                     : PathKind::kRegularFile;
}

void RefuseReadOnlyFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    throw EFCreateError(FileErrorMessage(kCannotCreateFile, path, ERROR_ACCESS_DENIED));
}

bool IsLink(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A temporary's writer holds it open for reading and writing, so only an
// abandoned one can be opened sharing nothing; that handle deletes it as it
// closes.
bool RemoveIfAbandoned(const std::string& path) {
  DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return false;
  FileHandle abandoned(::CreateFileW(Widen(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return static_cast<bool>(abandoned);
}

bool File::Discard() {
  if (handle_) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    bool deleted = ::SetFileInformationByHandle(AsHandle(handle_.Get()), FileDispositionInfo,
                                                &disposition, sizeof disposition);
    Close();
    if (deleted) return true;
  }
  return RemoveFile(path_);
}

bool RemoveFile(const std::string& path) {
  return RetryWhileHeld(path, NameUse::kReplaceRemove, {},
                        [&] { return ::DeleteFileW(Widen(path).c_str()) != 0; });
}

void RenameReplacing(File& from, const std::string& to, const StopCheck& stop) {
  bool renamed = RetryWhileHeld(to, NameUse::kReplaceRemove, stop, [&] {
    return RenameOnce(AsHandle(from.handle_.Get()), to, ::SetFileInformationByHandle);
  });
  if (!renamed)
    throw EWriteError(
        FailureMessage(kCannotReplaceFile, to, ::GetLastError(), NameUse::kReplaceRemove, stop));
}

}  // namespace kelvo
