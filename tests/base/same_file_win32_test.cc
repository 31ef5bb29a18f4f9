#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "base/file.h"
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

namespace {

// Some network redirectors and virtual machines' shared folders give every
// file index 0. Wine never does, so the decision is tested on identities
// made here.
TEST(SameFileWin32Test, IdentitiesWithAndWithoutFileIndexes) {
  const std::string share = "\\\\?\\UNC\\host\\share\\";
  const std::string installer = share + "GlintframeInst.exe";
  const std::string program = share + "GlintframeSetup.exe";
  const struct Case {
    const char* label;
    FileIdentity a, b;
    bool same;
  } cases[] = {
      {"same volume and index", {7, 42, ""}, {7, 42, ""}, true},
      {"another index", {7, 42, ""}, {7, 43, ""}, false},
      {"another volume", {7, 42, ""}, {8, 42, ""}, false},
      {"index 0: two files of one folder", {7, 0, installer}, {7, 0, program}, false},
      {"index 0: one file", {7, 0, installer}, {7, 0, installer}, true},
      {"index 0: one file, its name in another case",
       {7, 0, installer},
       {7, 0, share + "GLINTFRAMEINST.EXE"},
       true},
      {"index 0: case beyond ASCII",
       {7, 0, share + "\xC5\x81ukasz \xC3\xA4.exe"},
       {7, 0, share + "\xC5\x82UKASZ \xC3\x84.EXE"},
       true},
      {"index 0: no full case mapping",
       {7, 0,
        share + "Stra\xC3\x9F"
                "e"},
       {7, 0, share + "STRASSE"},
       false},
      {"index 0: volume 0 on both shares",
       {0, 0, "\\\\?\\UNC\\host\\one\\a.exe"},
       {0, 0, "\\\\?\\UNC\\host\\two\\a.exe"},
       false},
      {"index 0 on one side only", {7, 0, installer}, {7, 42, ""}, false},
      {"index 0 and no path", {7, 0, ""}, {7, 0, ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SameFile(c.a, c.b), c.same);
    EXPECT_EQ(SameFile(c.b, c.a), c.same);
  }
}

}  // namespace
}  // namespace kelvo
