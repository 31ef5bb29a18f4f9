// Spellings of one file that only some systems accept.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

// Other paths of the file `name` in the directory `dir` on this system.
std::vector<std::string> PlatformSpellings(const std::string& dir, const std::string& name);

}  // namespace kelvo
