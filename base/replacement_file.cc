#include "base/replacement_file.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// Only a name that is taken already moves on to the next one; a name left
// by a writer that was killed is taken back, so such names do not pile up.
// Errors name the target, the file the user asked for.
File CreateFirstFree(const std::string& beside, const std::string& suffix) {
  for (int n = 1;; ++n) {
    std::string candidate = beside + suffix + std::to_string(n);
    try {
      return File::CreateNew(candidate, beside);
    } catch (const EFCreateError&) {
      if (n == kTemporaryNameAttempts || !PathExists(candidate)) throw;
      if (RemoveIfAbandoned(candidate)) --n;  // try the same name again
    }
  }
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& beside, const std::string& suffix)
    : output_(CreateFirstFree(beside, suffix)), removed_on_interrupt_(output_.Path()) {}

TemporaryFile::~TemporaryFile() {
  if (released_) return;
  output_.Close();
  RemoveFile(output_.Path());
}

void TemporaryFile::Release() {
  output_.Close();
  released_ = true;
}

std::string ReplacementFile::ReplaceablePath(std::string path) {
  PathKind kind = KindOfPath(path);
  if (kind == PathKind::kDirectory || kind == PathKind::kOther)
    throw EFCreateError(FormatText(kNotReplaceable, {FullPathName(path)}));
  RefuseReadOnlyFile(path);
  return path;
}

void ReplacementFile::Commit() {
  Output().Close();
  RenameReplacing(temporary_.Path(), path_);
  temporary_.Release();
}

}  // namespace kelvo
