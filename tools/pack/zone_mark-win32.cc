#include <windows.h>

#include "base/exception.h"
#include "base/handle-win32.h"
#include "base/messages.h"
#include "base/system.h"
#include "base/unicode-win32.h"
#include "tools/pack/zone_mark.h"

namespace kelvo {
namespace {

constexpr char kCannotReadMark[] =
    "Cannot read the Zone.Identifier stream (mark of the web) of \"%s\". %s";
constexpr char kMarkTooLarge[] =
    "\"%s\" carries a Zone.Identifier stream (mark of the web) larger than %s bytes, which is no "
    "mark: nothing is unpacked without it";
constexpr char kCannotWriteMark[] =
    "Cannot write the Zone.Identifier stream (mark of the web) of \"%s\". %s";

std::wstring MarkStream(const std::string& path) { return Widen(path) + L":Zone.Identifier"; }

// No stream of that name, or a volume that keeps none (FAT, some network
// shares): the file carries no mark.
bool MeansNoMark(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED;
}

}  // namespace

std::optional<std::string> ReadZoneMark(const std::string& path) {
  FileHandle stream(::CreateFileW(MarkStream(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!stream) {
    DWORD error = ::GetLastError();
    if (MeansNoMark(error)) return std::nullopt;
    throw Exception(FileErrorMessage(kCannotReadMark, path, error));
  }
  // One byte more than a mark may hold tells a larger stream.
  std::string mark(kMaxZoneMarkBytes + 1, '\0');
  size_t length = 0;
  DWORD got = 0;
  do {
    if (!::ReadFile(stream.Get(), &mark[length], static_cast<DWORD>(mark.size() - length), &got,
                    nullptr))
      throw Exception(FileErrorMessage(kCannotReadMark, path, ::GetLastError()));
    length += got;
  } while (got > 0 && length < mark.size());
  if (length > kMaxZoneMarkBytes)
    throw Exception(
        FormatText(kMarkTooLarge, {FullPathName(path), std::to_string(kMaxZoneMarkBytes)}));
  mark.resize(length);
  return mark;
}

void WriteZoneMark(const std::string& path, const std::string& mark,
                   const std::string& shown_path) {
  // The file is open for deletion meanwhile (its writer renames it through
  // that handle), and NTFS refuses to open any of its streams for someone
  // who does not let it be deleted.
  FileHandle stream(::CreateFileW(MarkStream(path).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!stream ||
      !::WriteFile(stream.Get(), mark.data(), static_cast<DWORD>(mark.size()), &written, nullptr))
    throw Exception(FileErrorMessage(kCannotWriteMark, shown_path, ::GetLastError()));
}

}  // namespace kelvo
