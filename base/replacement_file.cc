#include "base/replacement_file.h"

#include "base/exception.h"

namespace kelvo {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// Only a name that is taken already moves on to the next one.
File CreateFirstFree(const std::string& beside, const std::string& suffix) {
  for (int n = 1;; ++n) {
    std::string candidate = beside + suffix + std::to_string(n);
    try {
      return File::CreateNew(candidate);
    } catch (const EFCreateError&) {
      if (n == kTemporaryNameAttempts || !PathExists(candidate)) throw;
    }
  }
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& beside, const std::string& suffix)
    : output_(CreateFirstFree(beside, suffix)) {}

TemporaryFile::~TemporaryFile() {
  if (released_) return;
  output_.Close();
  RemoveFile(output_.Path());
}

void TemporaryFile::Release() {
  output_.Close();
  released_ = true;
}

void ReplacementFile::Commit() {
  Output().Close();
  RenameReplacing(temporary_.Path(), path_);
  temporary_.Release();
}

}  // namespace kelvo
