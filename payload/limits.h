// How large a payload the setup program can carry.
#pragma once

#include <cstdint>

namespace kelvo {

// The largest payload container, in bytes, that a setup program may carry.
//
// The container is a resource of the 32-bit setup program, mapped with its
// image, and the whole image must fit into one free range of the process's
// 2 GiB address space below the system's own DLLs. A larger one builds
// without complaint, but the program never starts ("Not enough memory").
//
// Measured by wrapping incompressible installers of growing size into the
// setup program (win32 preset, -DKELVO_INSTALLER=...) and starting it under
// Wine 8 until its window was ready and the installer unpacked intact: a
// container of 2,063,629,336 bytes ran, one of 2,070,631,471 bytes did not
// start. Windows places its own 32-bit DLLs lower than Wine does, so the
// limit stays about 160 MB below what ran.
inline constexpr int64_t kMaxPayloadBytes = 1'900'000'000;

}  // namespace kelvo
