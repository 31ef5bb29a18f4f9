// PackContainer's refusals of entry names, including those no command line
// can carry (a NUL byte): each leaves an existing container as it was.
#include "payload/container_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using namespace std::string_literals;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::string Refusal(const std::string& shown, const std::string& why) {
  return "Entry name \"" + shown + "\" " + why;
}

TEST(PackContainerTest, RefusedEntryNames) {
  const std::string unsafe = "is absolute, leaves the target directory or holds a NUL byte";
  const std::string subdirectory =
      "names a subdirectory ('\\' or '/'), which unpacking does not create";
  struct Case {
    std::string name, message;
  } cases[] = {
      {"GlintframeInst.exe\0.txt"s, Refusal("GlintframeInst.exe\\0.txt", unsafe)},
      {"a.txt\0"s, Refusal("a.txt\\0", unsafe)},
      {"\0"s, Refusal("\\0", unsafe)},
      {"", Refusal("", unsafe)},
      {"..\\a.txt", Refusal("..\\a.txt", unsafe)},
      {"C:a.txt", Refusal("C:a.txt", unsafe)},
      {"sub\\a.txt", Refusal("sub\\a.txt", subdirectory)},
      {"sub/a.txt", Refusal("sub/a.txt", subdirectory)},
  };
  ScratchDir dir;
  WriteFileBytes(dir.Path("a.txt"), "data");
  WriteFileBytes(dir.Path("c.dat"), "old container");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      PackContainer(dir.Path("c.dat"),
                    {{dir.Path("a.txt"), "first.txt"}, {dir.Path("a.txt"), c.name}}, nullptr);
      FAIL() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    EXPECT_EQ(ReadFileBytes(dir.Path("c.dat")), "old container");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.txt", "c.dat"}));
  }
}

}  // namespace
}  // namespace kelvo
