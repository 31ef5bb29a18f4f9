// A line drawn through LineErasedOnInterrupt is erased when SIGINT or
// SIGTERM ends the program, which then dies of the signal as it would have;
// also when nothing else is to be cleaned up (no temporary registered).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/interrupt_cleanup.h"

namespace kelvo {
namespace {

void WriteToStderr(const std::string& text) {
  ASSERT_EQ(::write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(LineErasedOnInterruptDeathTest, TheLastLineDrawnIsErased) {
  struct Draw {
    size_t width;
    std::string text;
  };
  struct Case {
    int signal_number;
    std::vector<Draw> draws;
    std::string stderr_pattern;  // what the program writes, to its end
  } cases[] = {
      {SIGINT, {{5, "\rabcde"}}, "^\rabcde\r     \r$"},
      // A shorter line after a longer one: the width on screen is the new one's.
      {SIGINT, {{5, "\rabcde"}, {3, "\rxyz  "}}, "^\rabcde\rxyz  \r   \r$"},
      {SIGTERM, {{4, "\rabcd"}}, "^\rabcd\r    \r$"},
      // Erased already: nothing more is written.
      {SIGINT, {{4, "\rabcd"}, {0, "\r    \r"}}, "^\rabcd\r    \r$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          LineErasedOnInterrupt line;
          for (const Draw& draw : c.draws) line.Draw(draw.width, [&] { WriteToStderr(draw.text); });
          ::raise(c.signal_number);
        },
        testing::KilledBySignal(c.signal_number), c.stderr_pattern)
        << c.draws.size() << " draws, signal " << c.signal_number;
  }
}

}  // namespace
}  // namespace kelvo
