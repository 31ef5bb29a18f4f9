// Writes payload containers: one zlib stream per file, level 9, compressed
// in blocks on `jobs` threads (payload/parallel_deflate.h) with memory
// bounded by the thread count, never by the file's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file.h"
#include "payload/container_progress.h"

namespace kelvo {

struct PackInput {
  std::string path;        // file to read
  std::string entry_name;  // name stored in the container
};

using PackProgress = ContainerProgress;

// The entry name for "FILE" or "FILE=NAME": NAME, or FILE's base name. An
// argument that names an existing file is a FILE, '=' and all; otherwise
// it is split at its first '='.
PackInput ParsePackArgument(const std::string& argument);

// Refuses what PackContainer refuses (below) before anything is read, and
// returns each input's size.
std::vector<int32_t> CheckPackInputs(const std::vector<PackInput>& inputs,
                                     const std::string& output_path);

// Writes the container of checked `inputs` (sizes from CheckPackInputs) to
// `output`. Raises when an input changed meanwhile.
void WriteContainer(File& output, const std::vector<PackInput>& inputs,
                    const std::vector<int32_t>& sizes, PackProgress* progress, int jobs = 1);

// Writes the container `output`. Every input is checked first: a readable
// regular file (no pipe, device or directory: its size must be known), at
// most 2,147,483,647 bytes, not `output` itself, an entry name that the
// unpacker writes as it is listed (safe, no NUL byte, no subdirectory, no
// name Windows misreads), no two names that are one file on Windows, none
// of the setup program's own files, and all of them together within
// kMaxPayloadBytes (payload/limits.h) even if they do not compress. An
// input that grows or shrinks while it is read fails the packing. The container is written beside
// `output` and takes its place only when complete, so a failure at any point leaves the inputs and
// an existing `output` as they were. Raises Exception with a clear message. Every `jobs` count
// gives the same bytes.
void PackContainer(const std::string& output, const std::vector<PackInput>& inputs,
                   PackProgress* progress, int jobs = 1);

}  // namespace kelvo
