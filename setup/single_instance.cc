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
  // Without a mutex nothing can be told; go on as the only copy.
  first_ = !mutex_ || ::GetLastError() != ERROR_ALREADY_EXISTS;
}

void SingleInstance::ActivateFirstWindow() {
  HWND window = ::FindWindowW(kSetupWindowClass, nullptr);
  if (!window) return;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
}

}  // namespace kelvo
