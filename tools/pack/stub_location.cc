/*
 * Lists the places where the stub may be, in the order they are to be tried, and picks the first
 * that is a file. The platform's list comes first; FindStub then tests each place and raises when
 * none fits.
 */
#include "tools/pack/stub_location.h"

#include "base/exception.h"
#include "base/file.h"
#include "base/path.h"

namespace kelvo {
namespace {

// `path` without its last '/'-separated part.
std::string PosixParent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> LinuxStubPlaces(const LinuxToolLayout& layout) {
  std::vector<std::string> places;
  if (!layout.executable.empty()) {
    // /usr/bin/kelvo-pack gives /usr; /bin/kelvo-pack gives an empty prefix and so /share/kelvo/.
    std::string prefix = PosixParent(PosixParent(layout.executable));
    places.push_back(prefix + "/share/kelvo/" + kStubFileName);
  }
  if (!layout.built_tool.empty() && !layout.build_tree_stub.empty() &&
      IsSameFile(layout.executable, layout.built_tool)) {
    places.push_back(layout.build_tree_stub);
  }
  return places;
}

std::vector<std::string> WindowsStubPlaces(const std::string& executable) {
  // Without this the bare file name could be looked up in the current folder.
  if (executable.empty()) return {};
  return {ExtractFilePath(executable) + kStubFileName};
}

std::string FindStub(const std::vector<std::string>& places) {
  std::string looked;
  for (const std::string& place : places) {
    if (PathExists(place) && !DirectoryExists(place)) return place;
    looked += (looked.empty() ? "\"" : ", \"") + place + "\"";
  }
  // Each place that fails adds its quoted name, so this is empty only when `places` was.
  if (looked.empty()) looked = "nowhere (the tool's own path is unknown)";
  throw Exception("No stub (" + std::string(kStubFileName) + ") was found; looked for " + looked +
                  ". Name one with --stub FILE.");
}

}  // namespace kelvo
