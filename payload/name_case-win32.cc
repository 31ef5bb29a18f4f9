/*
 * Leaves the case-blind comparison to Windows, passing explicit lengths so that no terminator is
 * needed.
 */
#include "payload/name_case.h"

#include <windows.h>

namespace kelvo {

int CompareUnitsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  int result = ::CompareStringOrdinal(
      reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
      reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()), TRUE);
  // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3, which become -1, 0 and 1.
  return result - CSTR_EQUAL;
}

}  // namespace kelvo
