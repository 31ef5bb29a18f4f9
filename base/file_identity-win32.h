// The identity of an open file from what the system answers for it. Apart
// from file-win32.cc so that answers Wine never gives (ReFS's 128-bit ids,
// a redirector that gives neither an index nor a final path) can be put to
// it.
#pragma once

#include <windows.h>

#include <string>

#include "base/file.h"

namespace kelvo {

// FILE_ID_INFO's layout: the 64-bit volume serial number and the 128-bit
// file id, lower half first (Windows 8 and later).
struct FileIdAnswer {
  ULONGLONG volume;
  BYTE id[16];
};

// The identity told by `id` where the system gave it, else by `info`'s
// 64-bit index where it gave that (null: not given). Where neither numbers
// the file, its final path tells it apart (`final_path` of `handle`, asked
// then only), else, where that cannot be read, the full name it was opened
// by (`opened_name`): a file that was written never fails for its
// identity.
FileIdentity IdentityFromAnswers(const FileIdAnswer* id, const BY_HANDLE_FILE_INFORMATION* info,
                                 std::string (*final_path)(HANDLE), HANDLE handle,
                                 const std::string& opened_name);

}  // namespace kelvo
