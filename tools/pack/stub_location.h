// Where `kelvo-pack wrap INSTALLER OUTPUT` finds the stub (the setup program
// without payload) that was installed with the tool.
#pragma once

#include <string>
#include <vector>

#include "product_names.h"

namespace kelvo {

// A Linux tool and the stub it was installed with.
struct LinuxToolLayout {
  std::string executable;  // the running tool, absolute
  // The tool as its build folder holds it, and the stub it uses from there
  // (the 32-bit Windows build of the same source tree); both empty in a
  // release build.
  std::string built_tool;
  std::string build_tree_stub;
};

// PREFIX/share/kelvo/<stub> for a tool in PREFIX/bin, then the build tree's
// stub when the running tool is the one in its build folder.
std::vector<std::string> LinuxStubPlaces(const LinuxToolLayout& layout);

// The stub beside the Windows tool's .exe, as the archive holds it.
std::vector<std::string> WindowsStubPlaces(const std::string& executable);

// The places of the running tool, in the order they are tried. One
// implementation per platform: stub_places-posix.cc, stub_places-win32.cc.
std::vector<std::string> StubSearchPlaces();

// The first of `places` that is a file. Raises Exception naming every place
// looked at when none is.
std::string FindStub(const std::vector<std::string>& places);

}  // namespace kelvo
