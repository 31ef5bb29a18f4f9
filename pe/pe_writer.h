// Writes a copy of a PE32 image whose resources are replaced by a new tree.
//
// The new resource section is always the image's last section, so that its
// size (a payload of up to about 2 GB) can change without moving anything
// the code refers to. GNU ld puts .rsrc before .reloc; the base relocations
// are position-independent data that only their data directory points to
// (ld itself places them wherever .rsrc ends), so they slide down into the
// old resource section's place, and the new resources follow them. Every
// other section keeps its address and its file offset, byte for byte. An
// image where anything else follows the resources is refused.
#pragma once

#include "base/file.h"
#include "pe/pe_image.h"
#include "pe/resource_tree.h"

namespace kelvo {

// Checks that `image` can take new resources: it is PE32, has a resource section,
// carries no Authenticode signature, has nothing after its last section
// and nothing but the base relocations after its resource section. Raises
// EBadImage saying why not.
void CheckResourcesReplaceable(const PeImage& image);

// Writes `image`, read from `source`, with `tree` as its resources to
// `output` (from the output's start): section table, SizeOfImage,
// SizeOfInitializedData, data directories and checksum updated, the
// resource section read-only initialised data, everything else as it was. The resources' bytes are
// copied from their sources in pieces. Raises EBadImage when the result would not fit a PE32 image,
// and EReadError or EWriteError when a file fails.
void WriteWithResources(File& source, const PeImage& image, const ResourceTree& tree, File& output);

}  // namespace kelvo
