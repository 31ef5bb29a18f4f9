#include "base/replacement_file.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// Only a name that is taken (a name pending deletion too, which a scanner
// may keep for long) moves on to the next one; a name left by a
// writer that was killed is taken back, so such names do not pile up. A
// name that was taken when the creation failed but is free again (its
// writer renamed it away meanwhile) is tried again; free twice in a row,
// the folder is at fault and that is reported. Errors name the target, the
// file the user asked for.
File CreateFirstFree(const std::string& beside, const std::string& suffix, const StopCheck& stop) {
  bool free_after_failure = false;
  for (int n = 1, attempt = 1;; ++attempt) {
    std::string candidate = beside + suffix + std::to_string(n);
    try {
      return File::CreateNew(candidate, beside, stop);
    } catch (const EFCreateError&) {
      if (attempt == kTemporaryNameAttempts) throw;
      if (!NameTaken(candidate)) {
        if (free_after_failure) throw;
        free_after_failure = true;
        continue;
      }
      free_after_failure = false;
      if (!RemoveIfAbandoned(candidate)) ++n;
    }
  }
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& beside, const std::string& suffix,
                             const StopCheck& stop)
    : output_(CreateFirstFree(beside, suffix, stop)), removed_on_interrupt_(output_.Path()) {}

TemporaryFile::~TemporaryFile() {
  if (!released_) output_.Discard();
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

FileIdentity ReplacementFile::Commit() {
  RenameReplacing(Output(), path_, stop_);
  // Under the target's name, which tells the file apart on a volume that
  // numbers no files.
  FileIdentity placed = Output().Identity();
  temporary_.Release();
  return placed;
}

}  // namespace kelvo
