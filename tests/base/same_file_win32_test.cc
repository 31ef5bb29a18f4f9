#include <windows.h>

#include <algorithm>
#include <cctype>

#include "tests/base/same_file_test.h"

namespace kelvo {

// File names are compared without regard to case; the short (8.3) name
// of a long one names it too where the volume keeps short names.
std::vector<std::string> PlatformSpellings(const std::string& dir, const std::string& name) {
  std::string upper = dir + "\\" + name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::vector<std::string> spellings = {upper};
  char short_path[MAX_PATH];
  std::string full = dir + "\\" + name;
  DWORD length = ::GetShortPathNameA(full.c_str(), short_path, sizeof short_path);
  if (length > 0 && length < sizeof short_path) spellings.push_back(short_path);
  return spellings;
}

}  // namespace kelvo
