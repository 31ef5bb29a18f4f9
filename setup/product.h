// The product that the setup program installs: its name as the user reads
// it and the names of its files. Fixed when the program is built.
#pragma once

#include "product_names.h"

namespace kelvo {

struct Product {
  // The application title (task bar, message boxes) and the name in the
  // success text.
  const char* display_name;
  // The installer: an entry of the payload, started by "Install".
  const char* installer_file_name;
  // The payload container, written beside the program.
  const char* container_file_name;
};

inline constexpr Product kGlintframe = {kProductDisplayName, kInstallerFileName,
                                        kContainerFileName};

}  // namespace kelvo
