// The table that the tools off Windows fold names with gives, for every
// UTF-16 unit, what CompareStringOrdinal(..., TRUE) gives on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "payload/windows_upcase.h"

namespace kelvo {
namespace {

int CompareOrdinalIgnoringCase(char16_t a, char16_t b) {
  wchar_t first = static_cast<wchar_t>(a), second = static_cast<wchar_t>(b);
  return ::CompareStringOrdinal(&first, 1, &second, 1, TRUE) - CSTR_EQUAL;
}

// Each unit equals its upper case, and the upper cases, taken in order,
// compare as less one after the other: so the table's classes are exactly
// CompareStringOrdinal's, in its order.
TEST(WindowsUpcaseTest, TableAgreesWithCompareStringOrdinalForEveryUnit) {
  std::vector<char16_t> uppers;
  for (unsigned unit = 0; unit <= 0xFFFF; ++unit) {
    char16_t upper = WindowsUpcase(static_cast<char16_t>(unit));
    ASSERT_EQ(CompareOrdinalIgnoringCase(static_cast<char16_t>(unit), upper), 0)
        << std::hex << unit << " -> " << static_cast<unsigned>(upper);
    uppers.push_back(upper);
  }
  std::sort(uppers.begin(), uppers.end());
  uppers.erase(std::unique(uppers.begin(), uppers.end()), uppers.end());
  for (size_t i = 1; i < uppers.size(); ++i)
    ASSERT_LT(CompareOrdinalIgnoringCase(uppers[i - 1], uppers[i]), 0)
        << std::hex << static_cast<unsigned>(uppers[i - 1]) << " / "
        << static_cast<unsigned>(uppers[i]);
}

}  // namespace
}  // namespace kelvo
