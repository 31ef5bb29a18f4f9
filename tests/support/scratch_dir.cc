/*
 * Gives ScratchDir the process id it builds directory names from.
 */
#include "tests/support/scratch_dir.h"

#include <unistd.h>

namespace kelvo::testing {

int ScratchDir::Pid() { return static_cast<int>(getpid()); }

}  // namespace kelvo::testing
