// Hex: the offsets in messages read as printf's "0x%llx" would write them.
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvo {
namespace {

TEST(HexTest, WritesLowercaseDigitsAfter0x) {
  const struct {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0x0"},
      {9, "0x9"},
      {10, "0xa"},
      {16, "0x10"},
      {0x1a2b, "0x1a2b"},
      {0x80000000, "0x80000000"},
      {0x123456789abcdef0, "0x123456789abcdef0"},
      {UINT64_MAX, "0xffffffffffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace kelvo
