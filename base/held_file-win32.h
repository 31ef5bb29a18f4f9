// Telling another program's passing hold on a file from a refusal that
// waiting cannot mend, from the error of the operation and what the
// system answers for the name; and the rename that replaces a file others
// hold. Apart from file-win32.cc so that answers Wine never gives (a name
// pending deletion, a hidden file refusing an overwrite, access control,
// POSIX semantics) can be put to them.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo {

// What an operation asks of the name it works on.
enum class NameUse {
  kOverwrite,      // CREATE_ALWAYS with normal attributes
  kCreateNew,      // CREATE_NEW: a name taken in any way is for the caller to pass by
  kReplaceRemove,  // a rename over the file there, its deletion
  kRead,           // an open for reading: only a sharing mode keeps it out for a moment
};

// GetFileAttributesW's answer for a name: its attributes, or
// INVALID_FILE_ATTRIBUTES and the error it gave; and, for an existing
// file, whether this user lacks the rights that `use` needs on it (its
// access control list, not its read-only attribute).
struct NameAnswer {
  DWORD attributes;
  DWORD error;
  bool rights_refused = false;
};
//
// The calls that ask are given, so that the tests can put the answers Wine
// never gives (a name pending deletion, an access control list that keeps
// this user out) at the calls themselves.
struct NameCalls {
  DWORD(WINAPI* get_attributes)(LPCWSTR name);
  HANDLE(WINAPI* create_file)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE model);
};
extern const NameCalls kSystemNameCalls;  // the system's own
NameAnswer AskName(const std::string& path, NameUse use, const NameCalls& calls = kSystemNameCalls);

// NameTaken (file.h) with the answers of `calls`.
bool NameTakenAsked(const std::string& path, const NameCalls& calls);

// Deleted while another handle keeps the file open, a name answers every
// open with an access denial until that handle goes.
bool IsPendingDeletion(const NameAnswer& name);

// In words, what about an existing file `name` refuses `use` for good,
// beyond the read-only attribute; null when nothing does.
const char* LastingRefusal(const NameAnswer& name, NameUse use);

// Whether `error` of `use` on the name can come from another program's
// open handle, so that waiting may mend it.
bool MayBeHeldByOthers(DWORD error, const NameAnswer& name, NameUse use);

// SetFileInformationByHandle, or what stands in for it.
using SetFileInformation = BOOL(WINAPI*)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info,
                                         DWORD size);

// One attempt at renaming the open file `from` over `to` through `set`:
// with POSIX semantics where the system has them (Windows 10 1607 and
// later), which replace a file that others hold open letting it be deleted
// (the indexer, many scanners, Explorer's preview; they keep the old
// contents), else the plain rename. True on success; else the reason is
// the last error.
bool RenameOnce(HANDLE from, const std::string& to, SetFileInformation set);

}  // namespace kelvo
