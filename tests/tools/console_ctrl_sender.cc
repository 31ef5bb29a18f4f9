// Starts a program in its own console and process group, as a user's
// command line does, and sends that console a Ctrl+C or Ctrl+Break once a
// file matching WATCHED exists (the program is then at work), or, for
// WATCHED "screen:TEXT", once the console's cursor row shows TEXT; writes
// the program's exit code in hex to RESULT, and for "screen:" a second
// line: what the cursor row shows once the program has ended (without
// trailing spaces). A program started in a new process group
// would have Ctrl+C switched off, so the two share the group and this one
// only ignores the event.
// Under Wine the console must be Wine's console of a terminal (run this
// under `script`): in one made by AllocConsole without a terminal, Wine 8's
// GenerateConsoleCtrlEvent fails (error 12), and it sends no Ctrl+Break
// at all (error 6).
// usage: console_ctrl_sender c|break WATCHED|screen:TEXT RESULT PROGRAM [ARG...]
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

BOOL WINAPI IgnoreEvent(DWORD) { return TRUE; }

bool Exists(const wchar_t* pattern) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return true;
}

// The row of the console's screen buffer that holds the cursor.
std::wstring CursorRow() {
  HANDLE screen =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::wstring row;
  if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &info)) {
    row.resize(static_cast<size_t>(info.dwSize.X));
    DWORD read = 0;
    ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()),
                                  {0, info.dwCursorPosition.Y}, &read);
    row.resize(read);
  }
  if (screen != INVALID_HANDLE_VALUE) ::CloseHandle(screen);
  return row.erase(row.find_last_not_of(L' ') + 1);
}

// The program has reached the state WATCHED names.
bool Reached(const std::wstring& watched) {
  const std::wstring screen = L"screen:";
  if (watched.compare(0, screen.size(), screen) == 0)
    return CursorRow().find(watched.substr(screen.size())) != std::wstring::npos;
  return Exists(watched.c_str());
}

std::wstring CommandLine(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) {
    if (i > first) line += L' ';
    line += L'"' + std::wstring(argv[i]) + L'"';
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  DWORD event = std::wstring(argv[1]) == L"break" ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
  // Started without one (from a pipe), make one; it fails only when there
  // is one already.
  ::AllocConsole();
  // A handler, not SetConsoleCtrlHandler(nullptr, ...): that flag would be
  // inherited and switch Ctrl+C off in the program too.
  ::SetConsoleCtrlHandler(IgnoreEvent, TRUE);
  std::wstring line = CommandLine(argc, argv, 4);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
    std::fprintf(stderr, "cannot start: %lu\n", ::GetLastError());
    return 3;
  }
  bool on_screen = std::wstring(argv[2]).rfind(L"screen:", 0) == 0;
  for (int waited = 0; !Reached(argv[2]) && waited < 600; ++waited) {
    if (::WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
  }
  if (!on_screen) ::Sleep(500);  // the file is registered for removal just after it is created
  if (!::GenerateConsoleCtrlEvent(event, 0))
    std::fprintf(stderr, "GenerateConsoleCtrlEvent: %lu\n", ::GetLastError());
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "still running after the event\n");
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 10000);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  FILE* result = ::_wfopen(argv[3], L"w");
  if (!result) return 3;
  std::fprintf(result, "%08lX\n", code);
  if (on_screen) std::fprintf(result, "%ls\n", CursorRow().c_str());
  std::fclose(result);
  return 0;
}
