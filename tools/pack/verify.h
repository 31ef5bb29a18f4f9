// Checks a built setup program without writing anything: its payload
// resource, every entry of the container in it, and the PE checksum.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "payload/container.h"

namespace kelvo {

struct VerifiedEntry {
  std::string name;
  int32_t size = 0;             // decoded bytes
  int64_t compressed_size = 0;  // bytes of its zlib stream
};

// Finds the payload of the setup program `path` as the program does and
// decodes every entry of its container as the unpacker would (names
// checked, sizes, each stream's Adler-32), calling `on_entry` for each good
// one in order. Then checks the PE checksum when one is set. Raises
// Exception saying what is wrong and where: which entry, which offset.
// `progress`, when given, follows the decoding as it would an unpacking.
void VerifySetupProgram(const std::string& path,
                        const std::function<void(const VerifiedEntry&)>& on_entry,
                        UnpackProgress* progress = nullptr);

}  // namespace kelvo
