// kelvo-file-holder: what other programs on a Windows desktop do to the
// files the setup program and kelvo-pack write, for the tests under Wine.
//
//   kelvo-file-holder scan READY DIR HOLD_MS SECONDS
//     An on-access scanner: for SECONDS, opens every new or changed file of
//     DIR for reading as soon as it can, sharing read and write but not
//     delete, and holds it for HOLD_MS. Prints "held NAME" for each hold.
//   kelvo-file-holder hold READY MS FILE...
//     An indexer reading an earlier download: opens the FILEs the same way
//     and holds them for MS.
// Both create the file READY once they are at work, and end early, letting
// go of everything, once a file READY.stop appears (a test that ends a
// Wine program by a signal may end only its loader). Exit code 0, or 2 on
// bad arguments or a FILE that cannot be opened.
#include <windows.h>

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
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((dir_ + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      LookAtFile(data);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }

  // A file not seen in this version yet is held, if it can be opened now.
  void LookAtFile(const WIN32_FIND_DATAW& data) {
    std::wstring name = data.cFileName;
    auto seen = seen_.find(name);
    if (seen != seen_.end() && seen->second == StampOf(data)) return;
    if (holds_.count(name)) return;
    HANDLE handle = OpenAsReader(dir_ + L"\\" + name);
    if (handle == INVALID_HANDLE_VALUE) return;
    seen_[name] = StampOf(data);
    holds_[name] = {handle, ::GetTickCount64() + hold_ms_};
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
      hold = holds_.erase(hold);
    }
  }

  std::wstring dir_;
  ULONGLONG hold_ms_;
  std::map<std::wstring, Stamp> seen_;
  std::map<std::wstring, Hold> holds_;
};

int HoldFiles(const std::wstring& ready_file, DWORD ms, char** files, int count) {
  std::vector<HANDLE> handles;
  for (int i = 0; i < count; ++i) {
    HANDLE handle = OpenAsReader(Wide(files[i]));
    if (handle == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot open %s: error %lu\n", files[i], ::GetLastError());
      return 2;
    }
    handles.push_back(handle);
  }
  Touch(ready_file);
  SleepUnlessStopped(ms, ready_file + L".stop");
  for (HANDLE handle : handles) ::CloseHandle(handle);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "scan" && argc == 6) {
    Scanner(Wide(argv[3]), std::strtoull(argv[4], nullptr, 10))
        .Run(std::strtoull(argv[5], nullptr, 10), Wide(argv[2]));
    return 0;
  }
  if (command == "hold" && argc >= 5)
    return HoldFiles(Wide(argv[2]), std::strtoul(argv[3], nullptr, 10), argv + 4, argc - 4);
  std::fprintf(stderr,
               "usage: kelvo-file-holder scan READY DIR HOLD_MS SECONDS | hold READY MS FILE...\n");
  return 2;
}
