// The line that names the holders of a file a failure gave up on, made
// through a stand-in for the system's list of holders.
#include "base/file_holders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

constexpr char kPath[] = "C:\\Downloads\\GlintframeInst.exe";
constexpr char kHeld[] =
    "Cannot replace file \"C:\\Downloads\\GlintframeInst.exe\". The process cannot access the "
    "file because it is being used by another process";

TEST(FileHoldersTest, NamesEachHolderOnALineOfItsOwn) {
  const FileHolder installer{"GlintframeInst.exe", "", 4242};
  const FileHolder explorer{"Windows Explorer", "", 318};
  const FileHolder search{"Windows Search", "WSearch", 812};
  const FileHolder unnamed_service{"", "WSearch", 812};
  const FileHolder nameless{"", "", 77};
  const std::string held_line = std::string(kHeld) + ".\r\nIn use by: ";
  const struct {
    const char* what;
    std::string message;
    std::vector<FileHolder> holders;
    std::string expected;
  } cases[] = {
      {"nobody named", kHeld, {}, kHeld},
      {"one program", kHeld, {installer}, held_line + "GlintframeInst.exe (4242)"},
      {"several, in the system's order",
       kHeld,
       {installer, explorer},
       held_line + "GlintframeInst.exe (4242), Windows Explorer (318)"},
      {"a service by its display name", kHeld, {search}, held_line + "Windows Search (812)"},
      {"a service without one by its short name",
       kHeld,
       {unnamed_service},
       held_line + "WSearch (812)"},
      {"a holder without a name by its ID", kHeld, {nameless}, held_line + "77"},
      {"a first line that has its full stop keeps one",
       "Cannot replace file \"x\". Done.",
       {installer},
       "Cannot replace file \"x\". Done.\r\nIn use by: GlintframeInst.exe (4242)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> asked;
    HolderNames fake = [&](const std::string& path) {
      asked.push_back(path);
      return c.holders;
    };
    EXPECT_EQ(WithHolders(c.message, kPath, fake), c.expected);
    EXPECT_EQ(asked, std::vector<std::string>{kPath}) << "the holders of another file were asked";
  }
}

TEST(FileHoldersTest, WithoutAListTheMessageStaysAsItIs) {
  EXPECT_EQ(WithHolders(kHeld, kPath, HolderNames()), kHeld);
}

}  // namespace
}  // namespace kelvo
