#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "base/file.h"
#include "base/file_identity-win32.h"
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
      {"ReFS: one 128-bit index", {7, 42, "", 1}, {7, 42, "", 1}, true},
      {"ReFS: the same lower half", {7, 42, "", 1}, {7, 42, "", 2}, false},
      {"ReFS: an upper half alone", {7, 0, "", 1}, {7, 0, "", 1}, true},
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

// A stand-in for the final path of a "handle" that is its address: the
// path it gives (empty: cannot be read) and whether it was asked.
struct FinalPathAnswer {
  std::string path;
  bool asked = false;
};

std::string AnsweredFinalPath(HANDLE handle) {
  auto* answer = static_cast<FinalPathAnswer*>(handle);
  answer->asked = true;
  return answer->path;
}

// The identity of an open file from what the system answers: ReFS's 128-bit
// id first (FileIdInfo, both halves), else the 64-bit index; where neither
// numbers the file its final path is read, and where even that cannot be
// read, the name it was opened by stands in, so that a written file never
// fails for its identity. Where the file is numbered no path is read.
TEST(SameFileWin32Test, IdentityFromTheSystemsAnswers) {
  const std::string installer = "\\\\?\\UNC\\host\\share\\GlintframeInst.exe";
  const std::string opened = "C:\\setup\\GlintframeInst.exe";
  FileIdAnswer refs_id{0x1122334455667788, {42, 0, 0, 0, 0, 0, 0, 0, 1}};
  FileIdAnswer no_number{7, {}};
  BY_HANDLE_FILE_INFORMATION indexed{};
  indexed.dwVolumeSerialNumber = 7;
  indexed.nFileIndexHigh = 1;
  indexed.nFileIndexLow = 42;
  BY_HANDLE_FILE_INFORMATION unindexed{};
  const struct Case {
    const char* label;
    const FileIdAnswer* id;
    const BY_HANDLE_FILE_INFORMATION* info;
    std::string final_path;
    FileIdentity expected;
    bool path_asked;
  } cases[] = {
      {"a 128-bit id", &refs_id, &indexed, installer, {0x1122334455667788, 42, "", 1}, false},
      {"a 64-bit index", nullptr, &indexed, installer, {7, (1ull << 32) | 42, "", 0}, false},
      {"id 0", &no_number, nullptr, installer, {7, 0, installer, 0}, true},
      {"index 0", nullptr, &unindexed, installer, {0, 0, installer, 0}, true},
      {"no answer", nullptr, nullptr, installer, {0, 0, installer, 0}, true},
      {"no answer, no final path", nullptr, nullptr, "", {0, 0, opened, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FinalPathAnswer answer{c.final_path};
    FileIdentity identity = IdentityFromAnswers(c.id, c.info, AnsweredFinalPath, &answer, opened);
    EXPECT_EQ(identity.volume, c.expected.volume);
    EXPECT_EQ(identity.index, c.expected.index);
    EXPECT_EQ(identity.index_high, c.expected.index_high);
    EXPECT_EQ(identity.final_path, c.expected.final_path);
    EXPECT_EQ(answer.asked, c.path_asked);
  }

  FinalPathAnswer written{installer}, held{"\\\\?\\UNC\\host\\share\\glintframeinst.exe"};
  EXPECT_TRUE(
      SameFile(IdentityFromAnswers(nullptr, &unindexed, AnsweredFinalPath, &written, opened),
               IdentityFromAnswers(nullptr, &unindexed, AnsweredFinalPath, &held, opened)));
}

}  // namespace
}  // namespace kelvo
