// The simple upper-case mapping Windows applies to each UTF-16 unit when it
// compares file names, as a table, for the tools that do not run on
// Windows (where CompareStringOrdinal compares names itself).
#pragma once

namespace kelvo {

// `unit` upper-cased as Windows' file systems do: one unit to one unit,
// surrogates unchanged.
char16_t WindowsUpcase(char16_t unit);

}  // namespace kelvo
