#include "base/replacement_file.h"

#include "base/exception.h"

namespace kelvo {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// A new file "<path>.partN" that no one else is using. Only a name that is
// taken already moves on to the next; any other failure (a missing or
// read-only folder) is reported at once.
File CreateTemporaryBeside(const std::string& path) {
  for (int n = 1;; ++n) {
    std::string candidate = path + ".part" + std::to_string(n);
    try {
      return File::CreateNew(candidate);
    } catch (const EFCreateError&) {
      if (n == kTemporaryNameAttempts || !PathExists(candidate)) throw;
    }
  }
}

}  // namespace

ReplacementFile::ReplacementFile(std::string path)
    : path_(std::move(path)), output_(CreateTemporaryBeside(path_)) {
  temporary_path_ = output_.Path();
}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  output_.Close();
  RemoveFile(temporary_path_);
}

void ReplacementFile::Commit() {
  output_.Close();
  RenameReplacing(temporary_path_, path_);
  committed_ = true;
}

}  // namespace kelvo
