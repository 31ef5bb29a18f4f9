// Checks a built setup program without writing anything: its payload
// resource, every entry of the container in it, and the PE checksum.
#pragma once

#include <string>
#include <vector>

#include "payload/container.h"
#include "payload/container_walker.h"

namespace kelvo {

// Finds the payload of the setup program `path` as the program does and
// decodes every entry of its container as the unpacker would (names
// checked, sizes, each stream's Adler-32, nothing after the last entry),
// then checks the PE checksum when one is set. Returns the entries in
// order once all of it passed. Raises Exception saying what is wrong and
// where: which entry, which offset. `progress`, when given, follows the
// decoding as it would an unpacking.
std::vector<WalkedEntry> VerifySetupProgram(const std::string& path,
                                            UnpackProgress* progress = nullptr);

// True when `path` is a Windows program that carries no payload (an
// installer or a stub, not a setup program made by wrap).
bool IsProgramWithoutPayload(const std::string& path);

}  // namespace kelvo
