// Telling another program's passing hold on a file from a refusal that
// waiting cannot mend, from the error of the operation and what the
// system answers for the name. Apart from file-win32.cc so that answers
// Wine never gives (a name pending deletion, a hidden file refusing an
// overwrite) can be put to it.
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
// INVALID_FILE_ATTRIBUTES and the error it gave.
struct NameAnswer {
  DWORD attributes;
  DWORD error;
};
NameAnswer AskName(const std::string& path);

// Deleted while another handle keeps the file open, a name answers every
// open with an access denial until that handle goes.
bool IsPendingDeletion(const NameAnswer& name);

// In words, what about an existing file `name` refuses `use` for good,
// beyond the read-only attribute; null when nothing does.
const char* LastingRefusal(const NameAnswer& name, NameUse use);

// Whether `error` of `use` on the name can come from another program's
// open handle, so that waiting may mend it.
bool MayBeHeldByOthers(DWORD error, const NameAnswer& name, NameUse use);

}  // namespace kelvo
