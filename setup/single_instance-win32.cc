#include "setup/single_instance.h"

#include "base/unicode-win32.h"
#include "fingerprint/md5.h"
#include "process/image_name.h"
#include "setup/control_ids.h"

namespace kelvo {

std::string InstanceMutexName(const std::string& target_dir) {
  // Kernel object names cannot hold '\', so the folder goes in as a digest.
  std::string folder = AsciiUpper(target_dir);
  Md5 md5;
  md5.Update(folder.data(), folder.size());
  return "Local\\KelvoSetup-" + DigestHex(md5.Final());
}

SingleInstance::SingleInstance(const std::string& target_dir)
    : mutex_(::CreateMutexW(nullptr, FALSE, Widen(InstanceMutexName(target_dir)).c_str())) {
  // A mutex that exists but may not be opened belongs to a first copy that
  // runs elevated (or as another user): another copy runs. Without a mutex
  // for any other reason nothing can be told; go on as the only copy.
  DWORD error = ::GetLastError();
  if (!mutex_) {
    first_ = error != ERROR_ACCESS_DENIED;
  } else {
    first_ = error != ERROR_ALREADY_EXISTS;
  }
}

void SingleInstance::ActivateFirstWindow() {
  HWND window = ::FindWindowW(kSetupWindowClass, nullptr);
  if (!window) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

}  // namespace kelvo
