// kelvo-file-holder: what other programs on a Windows desktop do to the
// files the setup program and kelvo-pack write, for the tests under Wine.
//
//   kelvo-file-holder scan READY DIR HOLD_MS SECONDS
//     An on-access scanner and an indexer taking turns: for SECONDS, opens
//     every file of DIR for reading as soon as it can, sharing read and
//     write but not delete, holds it for HOLD_MS, lets go for a moment and
//     holds it again, so that a program that writes, replaces or removes
//     a file there finds it held. Prints "held NAME" for each new or
//     changed file it holds.
//   kelvo-file-holder hold READY MS FILE...
//     An indexer reading an earlier download: opens the FILEs the same way
//     and holds them for MS.
//   kelvo-file-holder hold-from-writing READY MS FILE...
//     As hold, but MS counts from the moment a new name appears in the
//     first FILE's folder (a program has begun writing there), so the hold
//     lasts as long however slowly that program starts.
// All create the file READY once they are at work, and end early, letting
// go of everything, once a file READY.stop appears (a test that ends a
// Wine program by a signal may end only its loader). Exit code 0; 2 on bad
// arguments or a FILE that cannot be opened; 3 when no program began
// writing beside the FILEs before the stop.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::wstring Wide(const char* text) {
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  return wide;
}

bool Exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Touch(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

// Sleeps `ms`, or less when `stop_file` appears meanwhile.
void SleepUnlessStopped(ULONGLONG ms, const std::wstring& stop_file) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  while (::GetTickCount64() < end && !Exists(stop_file)) ::Sleep(20);
}

HANDLE OpenAsReader(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Every entry of `dir` (".." and "." too).
std::vector<WIN32_FIND_DATAW> EntriesOf(const std::wstring& dir) {
  std::vector<WIN32_FIND_DATAW> entries;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do entries.push_back(data);
  while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return entries;
}

// What tells one version of a file from the next.
using Stamp = std::tuple<DWORD, DWORD, DWORD, DWORD>;
Stamp StampOf(const WIN32_FIND_DATAW& data) {
  return {data.ftLastWriteTime.dwLowDateTime, data.ftLastWriteTime.dwHighDateTime,
          data.nFileSizeLow, data.nFileSizeHigh};
}

struct Hold {
  HANDLE handle;
  ULONGLONG until;
};

// A scanner lets go of a file this long before it looks at it again: long
// enough for a program that retries every 100 ms to get its turn.
constexpr ULONGLONG kScanGapMs = 300;

class Scanner {
 public:
  Scanner(std::wstring dir, ULONGLONG hold_ms) : dir_(std::move(dir)), hold_ms_(hold_ms) {}

  void Run(ULONGLONG seconds, const std::wstring& ready_file) {
    const std::wstring stop_file = ready_file + L".stop";
    Touch(ready_file);
    const ULONGLONG end = ::GetTickCount64() + seconds * 1000;
    for (int round = 0; ::GetTickCount64() < end; ++round) {
      if (round % 16 == 0 && Exists(stop_file)) break;
      ReleaseExpired(::GetTickCount64());
      LookAtFolder();
      ::Sleep(2);
    }
    ReleaseExpired(~0ULL);
  }

 private:
  void LookAtFolder() {
    for (const WIN32_FIND_DATAW& data : EntriesOf(dir_))
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) LookAtFile(data);
  }

  // A file not held now and not let go of just before is held, if it can
  // be opened now; a new version of it is named.
  void LookAtFile(const WIN32_FIND_DATAW& data) {
    std::wstring name = data.cFileName;
    if (holds_.count(name)) return;
    const ULONGLONG now = ::GetTickCount64();
    auto released = released_.find(name);
    if (released != released_.end() && now - released->second < kScanGapMs) return;
    HANDLE handle = OpenAsReader(dir_ + L"\\" + name);
    if (handle == INVALID_HANDLE_VALUE) return;
    holds_[name] = {handle, now + hold_ms_};
    auto seen = seen_.find(name);
    if (seen != seen_.end() && seen->second == StampOf(data)) return;
    seen_[name] = StampOf(data);
    std::printf("held %ls\n", name.c_str());
    std::fflush(stdout);
  }

  void ReleaseExpired(ULONGLONG now) {
    for (auto hold = holds_.begin(); hold != holds_.end();) {
      if (hold->second.until > now) {
        ++hold;
        continue;
      }
      ::CloseHandle(hold->second.handle);
      released_[hold->first] = now;
      hold = holds_.erase(hold);
    }
  }

  std::wstring dir_;
  ULONGLONG hold_ms_;
  std::map<std::wstring, Stamp> seen_;
  std::map<std::wstring, Hold> holds_;
  std::map<std::wstring, ULONGLONG> released_;
};

// The names in `dir`.
std::vector<std::wstring> NamesIn(const std::wstring& dir) {
  std::vector<std::wstring> names;
  for (const WIN32_FIND_DATAW& data : EntriesOf(dir)) names.push_back(data.cFileName);
  return names;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

// Waits until a name that was not in `dir` at the start appears there;
// false when `stop_file` appears first.
bool AwaitNewName(const std::wstring& dir, const std::wstring& stop_file) {
  std::vector<std::wstring> before = NamesIn(dir);
  std::sort(before.begin(), before.end());
  while (!Exists(stop_file)) {
    for (const std::wstring& name : NamesIn(dir))
      if (!std::binary_search(before.begin(), before.end(), name)) return true;
    ::Sleep(5);
  }
  return false;
}

int HoldFiles(const std::wstring& ready_file, DWORD ms, bool from_writing, char** files,
              int count) {
  const std::wstring stop_file = ready_file + L".stop";
  std::vector<HANDLE> handles;
  for (int i = 0; i < count; ++i) {
    HANDLE handle = OpenAsReader(Wide(files[i]));
    if (handle == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot open %s: error %lu\n", files[i], ::GetLastError());
      for (HANDLE held : handles) ::CloseHandle(held);
      return 2;
    }
    handles.push_back(handle);
  }
  Touch(ready_file);
  bool met = !from_writing || AwaitNewName(FolderOf(Wide(files[0])), stop_file);
  if (met) SleepUnlessStopped(ms, stop_file);
  for (HANDLE handle : handles) ::CloseHandle(handle);
  if (!met) std::fprintf(stderr, "nobody began writing beside %s\n", files[0]);
  return met ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "scan" && argc == 6) {
    Scanner(Wide(argv[3]), std::strtoull(argv[4], nullptr, 10))
        .Run(std::strtoull(argv[5], nullptr, 10), Wide(argv[2]));
    return 0;
  }
  if ((command == "hold" || command == "hold-from-writing") && argc >= 5)
    return HoldFiles(Wide(argv[2]), std::strtoul(argv[3], nullptr, 10),
                     command == "hold-from-writing", argv + 4, argc - 4);
  std::fprintf(stderr,
               "usage: kelvo-file-holder scan READY DIR HOLD_MS SECONDS |"
               " hold READY MS FILE... | hold-from-writing READY MS FILE...\n");
  return 2;
}
