#include "base/replacement_file.h"

#include "base/exception.h"

namespace kelvo {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// A new file "<path>.partN" that no one else is using.
File CreateTemporaryBeside(const std::string& path) {
  for (int n = 1;; ++n) {
    try {
      return File::CreateNew(path + ".part" + std::to_string(n));
    } catch (const EFCreateError&) {
      if (n == kTemporaryNameAttempts) throw;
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
