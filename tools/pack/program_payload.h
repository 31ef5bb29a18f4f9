// Where the container lies in a file that list, unpack and verify are
// given: a container file from its first byte to its last, or the payload
// resource of a setup program (32- or 64-bit).
#pragma once

#include "base/file.h"
#include "payload/container_walker.h"
#include "pe/pe_image.h"

namespace kelvo {

// The payload resource of the setup program `image`, read from `file`.
// Raises Exception naming the file when the program carries none, or
// carries it in several languages.
ContainerRange PayloadRange(File& file, const PeImage& image);

// The container in `file`: the whole file, or a setup program's payload.
// Raises Exception naming the file when it is empty, or a Windows program
// without a payload or with headers that cannot be read.
ContainerRange ContainerRangeOf(File& file);

}  // namespace kelvo
