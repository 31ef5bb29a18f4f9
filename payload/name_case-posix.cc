/*
 * Orders two names unit by unit after upper-casing both through the table, with no Windows call.
 */
#include "payload/name_case.h"

#include <algorithm>

#include "payload/windows_upcase.h"

namespace kelvo {

int CompareUnitsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    char16_t upper_a = WindowsUpcase(a[i]), upper_b = WindowsUpcase(b[i]);
    if (upper_a != upper_b) return upper_a < upper_b ? -1 : 1;
  }
  // Equal up to the shorter one's end, the shorter sorts first: "ab" against "ABC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace kelvo
