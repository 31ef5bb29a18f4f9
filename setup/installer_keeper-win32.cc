#include "setup/installer_keeper-win32.h"

#include "base/exception.h"
#include "base/messages.h"
#include "process/image_name.h"

namespace kelvo {
namespace {

constexpr char kInstallerReplaced[] = "The file \"%s\" was replaced while it was unpacked";

}  // namespace

void InstallerKeeper::EntryStarted(const std::string& name, int64_t) {
  // A later entry of the same name replaces the file, so the hold on the
  // earlier one must not stand in its way.
  if (hold_ && IsInstaller(target_dir_ + name)) hold_.reset();
}

void InstallerKeeper::EntryPlaced(const std::string& path, const FileIdentity& written) {
  if (!IsInstaller(path)) return;
  // A scanner that opened the new file for writing rides out as at
  // every other open.
  auto hold = std::make_unique<File>(File::OpenDenyWrite(path, [this] { return stop_.load(); }));
  // Between the unpacking's letting go of the file and this hold another
  // program could have put a file of its own under the name: hold only
  // the file that was written.
  if (!SameFile(hold->Identity(), written)) throw Exception(FormatText(kInstallerReplaced, {path}));
  hold_ = std::move(hold);
}

bool InstallerKeeper::IsInstaller(const std::string& path) const {
  return AsciiUpper(path) == AsciiUpper(installer_path_) || IsSameFile(path, installer_path_);
}

}  // namespace kelvo
