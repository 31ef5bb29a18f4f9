/*
 * Looks for the stub beside the running .exe on Windows.
 */
#include "base/system.h"
#include "tools/pack/stub_location.h"

namespace kelvo {

std::vector<std::string> StubSearchPlaces() { return WindowsStubPlaces(ExecutablePath()); }

}  // namespace kelvo
