/*
 * Decides whether a listed executable is the wanted one by comparing upper-cased copies, so a full
 * path ending in Setup.exe matches the target setup.exe.
 */
#include "process/image_name.h"

#include "base/path.h"

namespace kelvo {

std::string AsciiUpper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool ImageNameMatches(const std::string& exe_name, const std::string& target) {
  std::string wanted = AsciiUpper(target);
  return AsciiUpper(ExtractFileName(exe_name)) == wanted || AsciiUpper(exe_name) == wanted;
}

}  // namespace kelvo
