// How the setup program splits its command line: the first argument is what
// reaches the installer.
#include <gtest/gtest.h>

#include <string>

#include "setup/command_line.h"

namespace kelvo {
namespace {

struct ArgumentCase {
  const char* command_line;
  int index;
  std::string expected;
};

TEST(CommandLineTest, ArgumentsEndAtControlsAndBlanksOutsideQuotes) {
  const ArgumentCase cases[] = {
      {"setup.exe first second", 1, "first"},
      {"setup.exe first second", 2, "second"},
      {"setup.exe first", 2, ""},
      {"setup.exe", 1, ""},
      {"\"C:\\My Downloads\\setup.exe\" \"a b\" c", 0, "C:\\My Downloads\\setup.exe"},
      {"\"C:\\My Downloads\\setup.exe\" \"a b\" c", 1, "a b"},
      {"setup.exe   \t spaced", 1, "spaced"},
      {"setup.exe a\x01z", 1, "a"},         // every code up to 32 separates
      {"setup.exe a\x7fz", 1, "a\x7fz"},    // and nothing above it
      {"setup.exe x\"y z\"w", 1, "xy zw"},  // quotes group and are removed
      {"setup.exe \"\" next", 1, ""},
      {"setup.exe \"\" next", 2, "next"},
      {"setup.exe \"open ended", 1, "open ended"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.command_line);
    EXPECT_EQ(ArgumentOf(c.command_line, c.index), c.expected);
  }
}

}  // namespace
}  // namespace kelvo
