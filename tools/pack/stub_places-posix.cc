#include "base/system.h"
#include "tools/pack/stub_location.h"

namespace kelvo {

// KELVO_BUILT_TOOL and KELVO_BUILD_TREE_STUB come from CMake; a release
// build leaves them empty, so the packaged tool looks only where the package
// puts the stub.
std::vector<std::string> StubSearchPlaces() {
  return LinuxStubPlaces({ExecutablePath(), KELVO_BUILT_TOOL, KELVO_BUILD_TREE_STUB});
}

}  // namespace kelvo
