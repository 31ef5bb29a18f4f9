// The name rules by which processes are picked for ending.
#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "process/image_name.h"

namespace kelvo {
namespace {

struct MatchCase {
  std::string exe_name;  // as the process list reports it
  std::string target;
  bool matches;
};

TEST(ImageNameTest, MatchesFileNamePartOrWholeNameIgnoringAsciiCase) {
  const std::string kFullPath = "C:\\Program Files\\X\\GlintframeInst.exe";
  const MatchCase cases[] = {
      {"GlintframeInst.exe", "GlintframeInst.exe", true},
      {"glintframeinst.EXE", "GlintframeInst.exe", true},
      {"GlintframeInst.exe", "GLINTFRAMEINST.exe", true},
      {kFullPath, "GlintframeInst.exe", true},
      {"C:GlintframeInst.exe", "glintframeinst.exe", true},
      {"GlintframeInst", "GlintframeInst.exe", false},
      {"NotGlintframeInst.exe", "GlintframeInst.exe", false},
      {"GlintframeInst.exe.bak", "GlintframeInst.exe", false},
      // '/' is no separator, so only the whole name can match.
      {"dir/GlintframeInst.exe", "GlintframeInst.exe", false},
      {"dir/GlintframeInst.exe", "DIR/glintframeinst.exe", true},
      // Only 'a'..'z' change case: not accented letters, not '{' or '`'.
      {"caf\xE9.exe", "CAF\xC9.EXE", false},
      {"caf\xC9.exe", "CAF\xE9.EXE", false},
      {"caf\xE9.exe", "CAF\xE9.EXE", true},
      {"a{.exe", "A[.EXE", false},
      {"a`.exe", "A@.EXE", false},
      // A path as target matches only the same whole path.
      {kFullPath, "c:\\program files\\x\\glintframeinst.exe", true},
      {"GlintframeInst.exe", kFullPath, false},
      {"D:\\Other\\GlintframeInst.exe", kFullPath, false},
      // An empty target matches only an empty file-name part.
      {"", "", true},
      {"C:\\dir\\", "", true},
      {"x.exe", "", false},
      {"C:\\dir\\x.exe", "", false},
      {"install.dat", "install.dat", true},
      {"D:\\Setup\\INSTALL.DAT", "install.dat", true},
      {"install.dat.exe", "install.dat", false},
      {"install.exe", "install.dat", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(ImageNameMatches(c.exe_name, c.target), c.matches)
        << "exe name \"" << c.exe_name << "\", target \"" << c.target << "\"";
  }
}

TEST(ImageNameTest, FileNamePartFollowsLastBackslashOrColon) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.exe", "a.exe"},        {"C:\\x\\a.exe", "a.exe"},
      {"C:a.exe", "a.exe"},      {"\\\\server\\share\\a.exe", "a.exe"},
      {"x:y\\z:a.exe", "a.exe"}, {"x/a.exe", "x/a.exe"},
      {"C:\\dir\\", ""},         {"", ""},
  };
  for (const auto& [path, part] : cases) EXPECT_EQ(ExtractFileName(path), part) << path;
}

TEST(ImageNameTest, NameFieldEndsAtFirstNulOrFillsItsWholeSize) {
  char field[260];
  std::string(260, 'a').copy(field, sizeof field);
  std::string name = TextBeforeNul(field, sizeof field);
  EXPECT_EQ(name, std::string(260, 'a'));
  EXPECT_TRUE(ImageNameMatches(name, std::string(260, 'A')));
  EXPECT_FALSE(ImageNameMatches(name, std::string(259, 'A')));

  field[3] = '\0';
  EXPECT_EQ(TextBeforeNul(field, sizeof field), "aaa");
  field[0] = '\0';
  EXPECT_EQ(TextBeforeNul(field, sizeof field), "");
}

// Names are UTF-8: the bytes of a multi-byte character are never taken for
// a separator, and its letters never change case.
TEST(ImageNameTest, Utf8NamesSplitOnlyAtRealSeparators) {
  const std::string kDir = "C:\\\xC5\x81ukasz \xE6\x97\xA5\xE6\x9C\xAC\\";
  EXPECT_EQ(ExtractFileName(kDir + "x.exe"), "x.exe");
  EXPECT_EQ(ExtractFileName("\xEF\xBC\xBCx.exe"), "\xEF\xBC\xBCx.exe");  // fullwidth '\\'
  EXPECT_TRUE(ImageNameMatches(kDir + "GlintframeInst.exe", "glintframeinst.exe"));
  EXPECT_FALSE(ImageNameMatches("\xC5\x81.exe", "\xC5\x82.EXE"));
}

}  // namespace
}  // namespace kelvo
