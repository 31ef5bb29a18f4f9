// How Windows compares file names: ordinal comparison of UTF-16 units after
// the simple upper-case mapping of its file systems (no normalisation, no
// full case mapping: "Straße" and "STRASSE" are two files).
#pragma once

#include <string>

namespace kelvo {

// Negative, zero or positive as `a` sorts before, as or after `b`. On
// Windows CompareStringOrdinal(..., TRUE) answers, elsewhere the table of
// payload/windows_upcase.h, which gives the same result.
int CompareUnitsIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace kelvo
