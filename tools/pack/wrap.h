// Makes a setup program: a copy of the stub (the setup program without
// payload, or a setup program whose payload is to be replaced) with the
// installer packed into its payload resource.
#pragma once

#include <string>

#include "payload/container_writer.h"
#include "product_names.h"

namespace kelvo {

// Packs `installer` as the one entry kInstallerFileName (as `pack` does)
// into a temporary file beside `output`, then writes `output` as a copy of
// `stub` whose payload resource holds that container. `output` is replaced
// only when all of it was written. Raises Exception with a clear message,
// before anything is packed: an output naming an input, an unreadable
// installer or one that the setup program could not start (CheckInstaller),
// a stub that cannot take a payload or is not the setup program
// (CheckSetupProgramMarks). `jobs` threads compress (the same bytes for any
// count).
void WrapInstaller(const std::string& stub, const std::string& installer, const std::string& output,
                   PackProgress* progress, int jobs = 1);

}  // namespace kelvo
