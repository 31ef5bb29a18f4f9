// One setup program per folder at a time: a second start from the same
// folder (a double-click while the first still unpacks) would write the same
// files at once. The second copy brings the first one's window forward and
// ends instead.
#pragma once

#include <string>

#include "base/handle-win32.h"

namespace kelvo {

class SingleInstance {
 public:
  // Claims the folder `target_dir`; IsFirst() tells whether that worked.
  explicit SingleInstance(const std::string& target_dir);
  bool IsFirst() const { return first_; }
  // Shows the window of the copy that holds the claim, if it has one.
  static void ActivateFirstWindow();

 private:
  KernelHandle mutex_;
  bool first_ = true;
};

// The name of the claim on `target_dir`: the same for any spelling of the
// folder that differs only in ASCII letter case.
std::string InstanceMutexName(const std::string& target_dir);

}  // namespace kelvo
