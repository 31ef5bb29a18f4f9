// The layout of a PE resource directory, shared by its reader and writer:
// tables of a 16-byte header and 8-byte entries, 16-byte data entries, and
// the high bit that marks a subdirectory (in an entry's offset) or a name
// (in an entry's id).
#pragma once

#include <cstdint>

namespace kelvo {

inline constexpr uint32_t kHighBit = 0x80000000;
inline constexpr uint32_t kDirectoryHeaderSize = 16;
inline constexpr uint32_t kEntrySize = 8;
inline constexpr uint32_t kDataEntrySize = 16;

}  // namespace kelvo
