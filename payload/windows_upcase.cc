/*
 * Upper-cases a UTF-16 unit by a binary search in a table of ranges, each with one delta for its
 * members.
 */
#include "payload/windows_upcase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kelvo {
namespace {

struct UpcaseRange {
  char16_t first, last;
  uint16_t step;
  int32_t delta;
};

constexpr UpcaseRange kRanges[] = {
#include "payload/windows_upcase_table.inc"
};

}  // namespace

char16_t WindowsUpcase(char16_t unit) {
  // The range before the first one that starts past `unit` is the only candidate, which needs the
  // table sorted by `first`.
  const UpcaseRange* after = std::upper_bound(
      std::begin(kRanges), std::end(kRanges), unit,
      [](char16_t value, const UpcaseRange& range) { return value < range.first; });
  if (after == std::begin(kRanges)) return unit;
  const UpcaseRange& range = *(after - 1);
  // With first 0x100 and step 2, 0x102 is mapped and 0x101 stays as it is.
  if (unit > range.last || (unit - range.first) % range.step != 0) return unit;
  return static_cast<char16_t>(unit + range.delta);
}

}  // namespace kelvo
