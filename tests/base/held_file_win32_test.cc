// Files that another program holds for a moment (a scanner, an indexer):
// creating, replacing and removing them waits until the hold ends, within
// a bound; a stop request ends the wait; what waiting cannot mend fails at
// once. The holder here is a handle of this process, opened as a scanner
// opens (read, sharing read and write, not delete) and let go by another
// thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "base/file_holders.h"
#include "base/handle-win32.h"
#include "base/held_file-win32.h"
#include "base/messages.h"
#include "base/replacement_file.h"
#include "base/unicode-win32.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

FileHandle HoldAsScanner(const std::string& path) {
  return FileHandle(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Lets go of `hold` after `ms` milliseconds, on a thread of its own.
class LateRelease {
 public:
  LateRelease(FileHandle& hold, DWORD ms)
      : thread_([&hold, ms] {
          ::Sleep(ms);
          hold.Reset();
        }) {}
  ~LateRelease() { thread_.join(); }

 private:
  std::thread thread_;
};

// Lets go of `hold` `ms` milliseconds after the operation first met it:
// an operation that finds its file held asks whether to stop, the first
// time right after its first attempt, so the hold is timed from there, not
// from however long the operation took to start.
class ReleaseAfterMeeting {
 public:
  ReleaseAfterMeeting(FileHandle& hold, DWORD ms) : hold_(hold), ms_(ms) {}

  StopCheck NeverStop() {
    return [this] {
      if (!release_) release_.emplace(hold_, ms_);
      return false;
    };
  }
  bool Met() const { return release_.has_value(); }

 private:
  FileHandle& hold_;
  DWORD ms_;
  std::optional<LateRelease> release_;
};

// Longer than a patience cut short would last, well within the real one.
constexpr DWORD kLongHoldMs = 6000;

TEST(HeldFileTest, HoldsWithinThePatienceAreWaitedOut) {
  ScratchDir dir;
  const std::string container = dir.Path("install.dat");
  const std::string installer = dir.Path("GlintframeInst.exe");
  WriteFileBytes(container, "earlier");
  WriteFileBytes(installer, "earlier");

  FileHandle container_hold = HoldAsScanner(container);
  ASSERT_TRUE(container_hold);
  {
    ReleaseAfterMeeting release(container_hold, kLongHoldMs);
    File created = File::Create(container, release.NeverStop());
    created.WriteAll("new", 3);
    EXPECT_TRUE(release.Met()) << "the create never found the file held";
  }
  EXPECT_EQ(ReadFileBytes(container), "new");

  FileHandle installer_hold = HoldAsScanner(installer);
  ASSERT_TRUE(installer_hold);
  {
    ReleaseAfterMeeting release(installer_hold, kLongHoldMs);
    ReplacementFile replacement(installer, release.NeverStop());
    replacement.Output().WriteAll("new", 3);
    replacement.Commit();
    EXPECT_TRUE(release.Met()) << "the rename never found the target held";
  }
  EXPECT_EQ(ReadFileBytes(installer), "new");

  FileHandle removed_hold = HoldAsScanner(installer);
  ASSERT_TRUE(removed_hold);
  {
    LateRelease release(removed_hold, 500);
    EXPECT_TRUE(RemoveFile(installer));
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"install.dat"});
}

// A hold that does not end is reported as the system's reason, naming the
// file, and the old contents and no temporary stay.
TEST(HeldFileTest, LastingHoldsFailNamingTheFile) {
  ScratchDir dir;
  const std::string installer = dir.Path("GlintframeInst.exe");
  WriteFileBytes(installer, "earlier");
  FileHandle hold = HoldAsScanner(installer);
  ASSERT_TRUE(hold);

  try {
    ReplacementFile replacement(installer, [] { return true; });
    replacement.Output().WriteAll("new", 3);
    replacement.Commit();
    ADD_FAILURE() << "the rename over a held file succeeded";
  } catch (const EWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot replace file \"" + installer + "\""),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(ReadFileBytes(installer), "earlier");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"GlintframeInst.exe"});
}

// A hold that outlasts the patience keeps today's text, with a line below
// naming the holders where the system names them (here this process, which
// holds the file), and nothing more where it names nobody, as Wine's
// Restart Manager does. (The naming itself, with the system's answers put
// at its calls: file_holders_win32_test.cc.)
TEST(HeldFileTest, ALastingHoldNamesItsHoldersWhereTheSystemCan) {
  ScratchDir dir;
  const std::string container = dir.Path("install.dat");
  WriteFileBytes(container, "earlier");
  FileHandle hold = HoldAsScanner(container);
  ASSERT_TRUE(hold);
  const std::string today = FileErrorMessage(kCannotCreateFile, container, ERROR_SHARING_VIOLATION);
  try {
    File::Create(container);
    ADD_FAILURE() << "the create over a held file succeeded";
  } catch (const EFCreateError& error) {
    const std::string& message = error.Message();
    bool names_this_process =
        message.rfind(WithFinalStop(today) + "\r\nIn use by: ", 0) == 0 &&
        message.find("(" + std::to_string(::GetCurrentProcessId()) + ")") != std::string::npos;
    EXPECT_TRUE(message == today || names_this_process) << message;
  }
  EXPECT_EQ(ReadFileBytes(container), "earlier");
}

// A stop request (the window was closed) ends each wait while the file is
// still held. The hold ends 2 s later: a wait that did not heed the request
// would outlast it and succeed.
TEST(HeldFileTest, AStopRequestEndsEachWait) {
  ScratchDir dir;
  const std::string installer = dir.Path("GlintframeInst.exe");
  const StopCheck stop_now = [] { return true; };
  const struct {
    const char* what;
    std::function<void()> operation;
  } waits[] = {
      {"create", [&] { File::Create(installer, stop_now); }},
      {"replace",
       [&] {
         ReplacementFile replacement(installer, stop_now);
         replacement.Output().WriteAll("new", 3);
         replacement.Commit();
       }},
  };
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.what);
    WriteFileBytes(installer, "earlier");
    FileHandle hold = HoldAsScanner(installer);
    ASSERT_TRUE(hold);
    {
      LateRelease release(hold, 2000);
      EXPECT_THROW(wait.operation(), Exception) << "the wait went on after the stop request";
    }
    EXPECT_EQ(ReadFileBytes(installer), "earlier");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"GlintframeInst.exe"});
  }
}

// A read-only file and a missing folder are not waited for.
TEST(HeldFileTest, WhatWaitingCannotMendFailsAtOnce) {
  ScratchDir dir;
  const std::string read_only = dir.Path("install.dat");
  WriteFileBytes(read_only, "earlier");
  ::SetFileAttributesW(Widen(read_only).c_str(), FILE_ATTRIBUTE_READONLY);
  DWORD start = ::GetTickCount();
  EXPECT_THROW(File::Create(read_only), EFCreateError);
  EXPECT_THROW(File::Create(dir.Path("missing\\install.dat")), EFCreateError);
  EXPECT_LT(::GetTickCount() - start, 5000u) << "a failure that waiting cannot mend was waited on";
  ::SetFileAttributesW(Widen(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A stop check that counts how often a wait asked it: asked never, the
// operation never waited.
struct CountingStop {
  int asked = 0;
  StopCheck Check() {
    return [this] {
      ++asked;
      return false;
    };
  }
};

// A file of the name that a create may never overwrite, whoever lets go of
// what, fails at once (no wait asks the stop check) and says what is in the
// way; a read-only file keeps the system's text alone. (Wine overwrites a
// hidden or system file: those are in the table below.)
TEST(HeldFileTest, LastingRefusalsOfACreateFailAtOnceSayingWhy) {
  ScratchDir dir;
  const struct {
    const char* what;
    bool directory;    // else a read-only file
    const char* said;  // null: the system's text alone
  } cases[] = {
      {"directory", true, "(a directory of that name is in the way)"},
      {"read-only file", false, nullptr},
  };
  for (const auto& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    const std::string path = dir.Path("install.dat");
    if (refusal.directory) {
      ASSERT_TRUE(::CreateDirectoryW(Widen(path).c_str(), nullptr));
    } else {
      WriteFileBytes(path, "earlier");
      ASSERT_TRUE(::SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    CountingStop stop;
    try {
      File::Create(path, stop.Check());
      ADD_FAILURE() << "the create succeeded";
    } catch (const EFCreateError& error) {
      std::string message = error.what();
      EXPECT_EQ(message.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << message;
      if (refusal.said) {
        EXPECT_NE(message.find(refusal.said), std::string::npos) << message;
      } else {
        EXPECT_EQ(message.find("in the way"), std::string::npos) << message;
      }
    }
    EXPECT_EQ(stop.asked, 0) << "a refusal that waiting cannot mend was waited on";
    if (refusal.directory) {
      ::RemoveDirectoryW(Widen(path).c_str());
    } else {
      ::SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
      EXPECT_EQ(ReadFileBytes(path), "earlier");
      ::DeleteFileW(Widen(path).c_str());
    }
  }
}

// What the system answers on Windows but not under Wine, put to the
// decision: a hidden or system file refuses an overwrite for good (but not
// a rename over it), a file whose access control list keeps this user from
// changing it refuses both, and a name pending deletion (deleted while a
// scanner that lets it be deleted still has it open: every open of the
// name, and its attributes, are access denials) is waited on by an
// overwrite, while a new temporary counts it as taken and takes the next
// name.
TEST(HeldFileTest, WhatWaitingMendsIsToldFromTheNamesAnswer) {
  const NameAnswer kPlain{FILE_ATTRIBUTE_ARCHIVE, ERROR_SUCCESS};
  const NameAnswer kHidden{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, ERROR_SUCCESS};
  const NameAnswer kSystem{FILE_ATTRIBUTE_SYSTEM, ERROR_SUCCESS};
  const NameAnswer kNoRights{FILE_ATTRIBUTE_ARCHIVE, ERROR_SUCCESS, true};
  const NameAnswer kPending{INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED};
  const NameAnswer kPendingToo{INVALID_FILE_ATTRIBUTES, ERROR_DELETE_PENDING};
  const NameAnswer kMissing{INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND};
  const struct {
    const char* what;
    DWORD error;
    NameAnswer name;
    NameUse use;
    bool held;
    const char* said;  // what is in the way; null: nothing lasting
  } cases[] = {
      {"overwrite of a hidden file", ERROR_ACCESS_DENIED, kHidden, NameUse::kOverwrite, false,
       "a hidden file of that name is in the way"},
      {"overwrite of a system file", ERROR_ACCESS_DENIED, kSystem, NameUse::kOverwrite, false,
       "a system file of that name is in the way"},
      {"rename over a hidden file", ERROR_ACCESS_DENIED, kHidden, NameUse::kReplaceRemove, true,
       nullptr},
      {"overwrite of a plain file", ERROR_ACCESS_DENIED, kPlain, NameUse::kOverwrite, true,
       nullptr},
      {"overwrite without the rights", ERROR_ACCESS_DENIED, kNoRights, NameUse::kOverwrite, false,
       "this user may not change the file of that name"},
      {"rename over a file without the rights", ERROR_ACCESS_DENIED, kNoRights,
       NameUse::kReplaceRemove, false, "this user may not change the file of that name"},
      {"overwrite of a name pending deletion", ERROR_ACCESS_DENIED, kPending, NameUse::kOverwrite,
       true, nullptr},
      {"temporary on a name pending deletion", ERROR_ACCESS_DENIED, kPending, NameUse::kCreateNew,
       false, nullptr},
      {"temporary told delete pending", ERROR_DELETE_PENDING, kPendingToo, NameUse::kCreateNew,
       false, nullptr},
      {"overwrite in a folder that refuses it", ERROR_ACCESS_DENIED, kMissing, NameUse::kOverwrite,
       false, nullptr},
      {"read of a file without the rights", ERROR_ACCESS_DENIED, kPlain, NameUse::kRead, false,
       nullptr},
      {"overwrite of a file another program maps", ERROR_USER_MAPPED_FILE, kPlain,
       NameUse::kOverwrite, true, nullptr},
      {"overwrite of a file another program locks", ERROR_LOCK_VIOLATION, kPlain,
       NameUse::kOverwrite, true, nullptr},
      {"rename over a file another program locks", ERROR_LOCK_VIOLATION, kPlain,
       NameUse::kReplaceRemove, true, nullptr},
      {"read of a file another program opened sharing no reading", ERROR_SHARING_VIOLATION, kPlain,
       NameUse::kRead, true, nullptr},
      {"overwrite in a missing folder", ERROR_PATH_NOT_FOUND, kMissing, NameUse::kOverwrite, false,
       nullptr},
      {"overwrite on a full disk", ERROR_DISK_FULL, kPlain, NameUse::kOverwrite, false, nullptr},
  };
  for (const auto& decision : cases) {
    SCOPED_TRACE(decision.what);
    EXPECT_EQ(MayBeHeldByOthers(decision.error, decision.name, decision.use), decision.held);
    const char* said = LastingRefusal(decision.name, decision.use);
    EXPECT_STREQ(said ? said : "", decision.said ? decision.said : "");
  }
  EXPECT_TRUE(IsPendingDeletion(kPending));
  EXPECT_TRUE(IsPendingDeletion(kPendingToo));
  EXPECT_FALSE(IsPendingDeletion(kMissing));
}

// The same answers put at the calls that ask the name, so that the code from
// those calls to the decision runs: a name pending deletion answers every
// question with an access denial, and a file whose access control list
// keeps this user out refuses the probe that asks for the rights an
// overwrite, a rename over it or its deletion needs.
DWORD WINAPI PendingDeletionAttributes(LPCWSTR) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_FILE_ATTRIBUTES;
}
DWORD WINAPI PlainFileAttributes(LPCWSTR) { return FILE_ATTRIBUTE_ARCHIVE; }
HANDLE WINAPI RefusedByItsAccessControlList(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                            DWORD, HANDLE) {
  ::SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

TEST(HeldFileTest, TheNamesAnswerComesFromTheCallsThatAskIt) {
  const NameCalls pending{PendingDeletionAttributes, ::CreateFileW};
  const std::string name = "C:\\downloads\\GlintframeInst.exe";
  EXPECT_TRUE(NameTakenAsked(name + ".part1", pending));
  EXPECT_TRUE(MayBeHeldByOthers(ERROR_ACCESS_DENIED, AskName(name, NameUse::kOverwrite, pending),
                                NameUse::kOverwrite));
  const NameCalls refused{PlainFileAttributes, RefusedByItsAccessControlList};
  for (NameUse use : {NameUse::kOverwrite, NameUse::kReplaceRemove}) {
    SCOPED_TRACE(static_cast<int>(use));
    NameAnswer answer = AskName(name, use, refused);
    EXPECT_FALSE(MayBeHeldByOthers(ERROR_ACCESS_DENIED, answer, use));
    const char* said = LastingRefusal(answer, use);
    EXPECT_STREQ(said ? said : "", "this user may not change the file of that name");
  }
}

// Windows 10's answers while another program holds the target open letting
// it be deleted (the indexer, a scanner, Explorer's preview): a plain
// rename over it is denied, one with POSIX semantics replaces it. Wine
// knows no POSIX semantics and denies both, so the system is stood in for
// here; the plain rename that Wine and earlier systems fall back on is what
// every other replace in these tests does.
BOOL WINAPI WindowsTenWithADeleteSharedHold(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                            LPVOID info, DWORD size) {
  DWORD flags;
  std::copy_n(static_cast<const BYTE*>(info), sizeof flags, reinterpret_cast<BYTE*>(&flags));
  constexpr DWORD kReplaceWithPosixSemantics = 0x3;
  if (kind != static_cast<FILE_INFO_BY_HANDLE_CLASS>(22) || flags != kReplaceWithPosixSemantics) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<BYTE> plain(static_cast<const BYTE*>(info), static_cast<const BYTE*>(info) + size);
  plain[0] = TRUE;
  return ::SetFileInformationByHandle(file, FileRenameInfo, plain.data(), size);
}

// A new installer's temporary beside an earlier installer, open as the
// setup program keeps it: for renaming over the earlier one.
struct InstallerToReplace {
  ScratchDir dir;
  const std::string installer = dir.Path("GlintframeInst.exe");
  const std::string temporary = dir.Path("GlintframeInst.exe.part1");
  FileHandle renamed;
  InstallerToReplace() {
    WriteFileBytes(installer, "earlier");
    WriteFileBytes(temporary, "new");
    renamed.Reset(::CreateFileW(Widen(temporary).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  }
};

TEST(HeldFileTest, ARenameReplacesADeleteSharedHoldWithPosixSemantics) {
  InstallerToReplace files;
  ASSERT_TRUE(files.renamed);
  EXPECT_TRUE(RenameOnce(files.renamed.Get(), files.installer, WindowsTenWithADeleteSharedHold))
      << "error " << ::GetLastError();
  files.renamed.Reset();
  EXPECT_EQ(ReadFileBytes(files.installer), "new");
  EXPECT_EQ(files.dir.Names(), std::vector<std::string>{"GlintframeInst.exe"});
}

// An earlier system, or a file system without POSIX semantics, refuses the
// POSIX request in its own way, and only then is the plain rename (the
// system's own here) tried; any other refusal is the rename's own.
template <DWORD kRefusal>
BOOL WINAPI RefusingPosixSemantics(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                   DWORD size) {
  if (kind == FileRenameInfo) return ::SetFileInformationByHandle(file, kind, info, size);
  ::SetLastError(kRefusal);
  return FALSE;
}

TEST(HeldFileTest, APosixRenameRefusedAsSuchFallsBackToThePlainOne) {
  const struct {
    const char* what;
    SetFileInformation set;
    bool renamed;
  } cases[] = {
      {"invalid parameter (before Windows 10 1607)",
       RefusingPosixSemantics<ERROR_INVALID_PARAMETER>, true},
      {"not supported (FAT, many network shares)", RefusingPosixSemantics<ERROR_NOT_SUPPORTED>,
       true},
      {"invalid function (a redirector)", RefusingPosixSemantics<ERROR_INVALID_FUNCTION>, true},
      {"access denied: the rename's own refusal", RefusingPosixSemantics<ERROR_ACCESS_DENIED>,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerToReplace files;
    ASSERT_TRUE(files.renamed);
    EXPECT_EQ(RenameOnce(files.renamed.Get(), files.installer, c.set), c.renamed);
    files.renamed.Reset();
    EXPECT_EQ(ReadFileBytes(files.installer), c.renamed ? "new" : "earlier");
  }
}

// The setup program's hold on the new installer (read, others only read)
// rides out another program that has it open for writing for a moment.
TEST(HeldFileTest, AnOpenDenyingWritesWaitsOutAWriter) {
  ScratchDir dir;
  const std::string installer = dir.Path("GlintframeInst.exe");
  WriteFileBytes(installer, "new");
  FileHandle writer(::CreateFileW(Widen(installer).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  ReleaseAfterMeeting release(writer, kLongHoldMs);
  File held = File::OpenDenyWrite(installer, release.NeverStop());
  EXPECT_TRUE(release.Met()) << "the open never found the file held";
  char byte[3];
  EXPECT_TRUE(ReadExact(held, byte, 3));
  EXPECT_EQ(std::string(byte, 3), "new");
}

}  // namespace
}  // namespace kelvo
