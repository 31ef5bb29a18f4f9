// How large a payload the setup program can carry.
#pragma once

#include <cstdint>

namespace kelvo {

// The largest payload container, in bytes, that a setup program may carry.
//
// The container is a resource of the 32-bit setup program, mapped with its
// image, and the whole image must fit into one free range of the process's
// 2 GiB address space, with room left for what the program allocates while
// it runs. Past that, linking or wrapping still succeeds, but the program
// does not start, or stops with "Not enough memory" while it unpacks.
//
// Measured by wrapping incompressible installers of growing size into the
// setup program stub (kelvo-pack wrap) and starting it under Wine 8 until its
// window was ready and the installer unpacked intact: a container of
// 2,036,621,071 bytes ran, one of 2,045,623,816 bytes stopped with "Not
// enough memory". Wine maps the program at 0x00400000 and its own ntdll.dll
// at 0x7BC00000, which ends the range. (Linked with --large-address-aware,
// Wine puts its DLLs and heaps above 2 GiB instead: 2,085,636,016 bytes ran,
// 2,094,638,761 did not start.) The limit stays about 135 MB below what ran
// without it: the program's own needs grow with its code, and Windows places
// its 32-bit system DLLs lower than Wine does.
//
// The programs are large-address aware, which gives a 32-bit process 4 GiB
// on 64-bit Windows; the limit stays within the 2 GiB of 32-bit Windows,
// where the setup program runs too.
inline constexpr int64_t kMaxPayloadBytes = 1'900'000'000;

}  // namespace kelvo
