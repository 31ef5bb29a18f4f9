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

// The identity of an open file: where the volume gives index 0 its final
// path is read, whatever the volume's serial number, and two opens of one
// file are then one file; where the volume gives an index, no path is read.
TEST(SameFileWin32Test, IndexZeroTakesTheFinalPath) {
  const std::string installer = "\\\\?\\UNC\\host\\share\\GlintframeInst.exe";
  const struct Case {
    const char* label;
    uint64_t volume, index;
    std::string final_path;
    bool path_read, known;
  } cases[] = {
      {"an index", 7, 42, installer, false, true},
      {"index 0", 7, 0, installer, true, true},
      {"index 0 on volume 0", 0, 0, installer, true, true},
      {"index 0 and no final path", 7, 0, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool path_read = false;
    std::optional<FileIdentity> identity = IdentityFromIndex(c.volume, c.index, [&] {
      path_read = true;
      return c.final_path;
    });
    EXPECT_EQ(path_read, c.path_read);
    ASSERT_EQ(identity.has_value(), c.known);
    if (identity) {
      EXPECT_EQ(identity->final_path, c.path_read ? c.final_path : "");
    }
  }

  std::optional<FileIdentity> written = IdentityFromIndex(7, 0, [&] { return installer; });
  std::optional<FileIdentity> held = IdentityFromIndex(
      7, 0, [] { return std::string("\\\\?\\UNC\\host\\share\\glintframeinst.exe"); });
  ASSERT_TRUE(written && held);
  EXPECT_TRUE(SameFile(*written, *held));
}

}  // namespace
}  // namespace kelvo
