// Checks a built setup program without writing anything: its payload
// resource, every entry of the container in it, its signature and the PE
// checksum.
#pragma once

#include <string>
#include <vector>

#include "payload/container.h"
#include "payload/container_walker.h"
#include "tools/pack/signature.h"
#include "tools/pack/trust.h"

namespace kelvo {

struct VerifiedProgram {
  SignatureReport signature;
  std::string checksum_fault;  // empty: the PE checksum is unset or matches
  std::string payload_fault;   // empty: every entry decodes
  std::vector<WalkedEntry> entries;
};

// Checks the Authenticode signatures of the setup program `path` (judged
// against `anchors`) and the PE checksum when one is set, then finds its
// payload as the program does and decodes every entry of its container as
// the unpacker would (names checked, sizes, each stream's Adler-32, nothing
// after the last entry). The signatures are told whatever the payload's
// state: a damaged payload is `payload_fault`, saying what is wrong and
// where (which entry, which offset), as is an installer entry that the
// setup program could not start (CheckInstaller; read as it decodes,
// nothing is written). Raises Exception for a file that is no
// PE image or a malformed certificate table. `progress`, when given,
// follows the decoding as it would an unpacking.
VerifiedProgram VerifySetupProgram(const std::string& path, const TrustAnchors& anchors,
                                   UnpackProgress* progress = nullptr);

// True when `path` is a Windows program that carries no payload (an
// installer or a stub, not a setup program made by wrap).
bool IsProgramWithoutPayload(const std::string& path);

}  // namespace kelvo
