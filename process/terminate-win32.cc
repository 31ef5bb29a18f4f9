#include "process/terminate.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "base/file.h"
#include "base/file_holders.h"
#include "base/handle-win32.h"
#include "base/path.h"
#include "base/system_library-win32.h"
#include "base/unicode-win32.h"
#include "process/image_name.h"
#include "process/terminate-win32.h"

namespace kelvo {
namespace {

using CreateSnapshotFunction = HANDLE(WINAPI*)(DWORD flags, DWORD process_id);
using WalkFunction = BOOL(WINAPI*)(HANDLE snapshot, PROCESSENTRY32W* entry);

// The Toolhelp functions, looked up at run time so that the program still
// starts on a kernel32 without them; then the process list is just empty.
struct Toolhelp {
  CreateSnapshotFunction create_snapshot = nullptr;
  WalkFunction first = nullptr;
  WalkFunction next = nullptr;
};

Toolhelp BindToolhelp() {
  Toolhelp toolhelp;
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return toolhelp;
  toolhelp.create_snapshot =
      ExportedFunction<CreateSnapshotFunction>(kernel, "CreateToolhelp32Snapshot");
  toolhelp.first = ExportedFunction<WalkFunction>(kernel, "Process32FirstW");
  toolhelp.next = ExportedFunction<WalkFunction>(kernel, "Process32NextW");
  return toolhelp;
}

const Toolhelp& BoundToolhelp() {
  static const Toolhelp toolhelp = BindToolhelp();
  return toolhelp;
}

// A snapshot of the running processes; empty when Toolhelp is missing or
// the snapshot fails (which some systems report as 0 rather than
// INVALID_HANDLE_VALUE).
SnapshotHandle ProcessSnapshot(const Toolhelp& toolhelp) {
  if (!toolhelp.create_snapshot) return SnapshotHandle();
  HANDLE snapshot = toolhelp.create_snapshot(TH32CS_SNAPPROCESS, 0);
  return SnapshotHandle(snapshot ? snapshot : INVALID_HANDLE_VALUE);
}

// One step of the walk; false at its end or when the function is missing.
bool Step(WalkFunction walk, const SnapshotHandle& snapshot, PROCESSENTRY32W& entry) {
  return walk && walk(snapshot.Get(), &entry);
}

// Keeps a process that could not be ended in `unended`, where it may be
// waited on and its file asked for (both allowed on an elevated process).
void KeepUnended(DWORD process_id, std::vector<KernelHandle>* unended) {
  if (!unended) return;
  KernelHandle process(
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (process) unended->push_back(std::move(process));
}

// The full path of the file `process` runs from; empty when not told.
// Looked up at run time as the Toolhelp functions are: each import costs
// the stub more than the lookup.
std::string ImagePath(HANDLE process) {
  using QueryImageNameFunction = BOOL(WINAPI*)(HANDLE, DWORD, wchar_t*, DWORD*);
  auto query_image_name = ExportedFunction<QueryImageNameFunction>(
      ::GetModuleHandleW(L"kernel32.dll"), "QueryFullProcessImageNameW");
  wchar_t path[MAX_PATH * 4];
  DWORD size = static_cast<DWORD>(std::size(path));
  if (!query_image_name || !query_image_name(process, 0, path, &size)) return {};
  return Narrow(std::wstring(path, size));
}

// A stop request is seen this soon while processes are awaited.
constexpr DWORD kExitPollMs = 50;

}  // namespace

int TerminateById(DWORD process_id, std::vector<KernelHandle>* ending,
                  std::vector<KernelHandle>* unended, TerminateFunction terminate) {
  KernelHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id));
  bool awaitable = static_cast<bool>(process);
  if (!process) process.Reset(::OpenProcess(PROCESS_TERMINATE, FALSE, process_id));
  int result = process ? terminate(process.Get(), 0) : 0;
  if (!result) KeepUnended(process_id, unended);
  if (result && awaitable && ending) ending->push_back(std::move(process));
  return result;
}

int TerminateProcessesByName(const std::string& image_name, std::vector<KernelHandle>* ending,
                             std::vector<KernelHandle>* unended) {
  int result = 0;
  try {
    const Toolhelp& toolhelp = BoundToolhelp();
    SnapshotHandle snapshot = ProcessSnapshot(toolhelp);
    if (!snapshot) return result;
    const DWORD own_id = ::GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Step(toolhelp.first, snapshot, entry); more;
         more = Step(toolhelp.next, snapshot, entry)) {
      // Ending ourselves would cut the setup short, whatever our own name is.
      if (entry.th32ProcessID == own_id) continue;
      std::string exe_name = Narrow(TextBeforeNul(entry.szExeFile, MAX_PATH));
      if (ImageNameMatches(exe_name, image_name))
        result = TerminateById(entry.th32ProcessID, ending, unended, ::TerminateProcess);
    }
  } catch (...) {
    // Ending other programs is a courtesy; no failure of it may stop the setup.
  }
  return result;
}

bool AwaitExit(const std::vector<KernelHandle>& processes, unsigned long timeout_ms,
               const StopCheck& stop) {
  const DWORD start = ::GetTickCount();
  for (const KernelHandle& process : processes) {
    for (;;) {
      DWORD elapsed = ::GetTickCount() - start;
      if (elapsed >= timeout_ms) return ::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
      DWORD slice = std::min<DWORD>(kExitPollMs, timeout_ms - elapsed);
      if (::WaitForSingleObject(process.Get(), slice) != WAIT_TIMEOUT) break;
      if (stop && stop()) return false;
    }
  }
  return true;
}

std::string HoldersRunningFrom(const std::vector<KernelHandle>& processes,
                               const std::string& path) {
  std::string holders;
  for (const KernelHandle& process : processes) {
    if (::WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT) continue;
    std::string image = ImagePath(process.Get());
    if (!image.empty() && IsSameFile(image, path))
      AddHolder(holders, ExtractFileName(image), {}, ::GetProcessId(process.Get()));
  }
  return holders;
}

}  // namespace kelvo
