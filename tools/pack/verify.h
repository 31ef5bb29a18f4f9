// Checks a built setup program without writing anything: its payload
// resource, every entry of the container in it, its signature and the PE
// checksum.
#pragma once

#include <string>
#include <vector>

#include "payload/container.h"
#include "payload/container_walker.h"
#include "tools/pack/signature.h"

namespace kelvo {

struct VerifiedProgram {
  std::vector<WalkedEntry> entries;
  SignatureReport signature;
  std::string checksum_fault;  // empty: the PE checksum is unset or matches
};

// Finds the payload of the setup program `path` as the program does and
// decodes every entry of its container as the unpacker would (names
// checked, sizes, each stream's Adler-32, nothing after the last entry),
// then checks its Authenticode signatures and after them the PE checksum
// when one is set, so that both are told. Raises Exception saying what is
// wrong and where for a damaged payload (which entry, which offset), an
// installer entry that the setup program could not start (CheckInstaller;
// read as it decodes, nothing is written) or a malformed certificate table. `progress`, when given,
// follows the decoding as it would an unpacking.
VerifiedProgram VerifySetupProgram(const std::string& path, UnpackProgress* progress = nullptr);

// True when `path` is a Windows program that carries no payload (an
// installer or a stub, not a setup program made by wrap).
bool IsProgramWithoutPayload(const std::string& path);

}  // namespace kelvo
