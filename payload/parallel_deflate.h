// One zlib stream at level 9, compressed in blocks on several threads.
//
// The input is cut into blocks of kDeflateBlockSize. Each block is a raw
// deflate stream of its own, primed with the last 32 KiB of the input
// before it as the dictionary (so matches reach back across the cut) and
// ended on a byte boundary with a sync flush; the last is finished. Joined
// behind the zlib header and followed by the Adler-32 of the whole input
// (the blocks' values combined), they are one standard zlib stream that
// any inflater decodes. The cut depends on the input only, so every thread
// count gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kelvo {

inline constexpr size_t kDeflateBlockSize = 1 << 20;

// Fills `buffer` with exactly `count` input bytes, or raises.
using DeflateInput = std::function<void(unsigned char* buffer, size_t count)>;
// Takes the next `count` bytes of the stream.
using DeflateOutput = std::function<void(const unsigned char* data, size_t count)>;
// Told how many more input bytes are compressed and written.
using DeflateDone = std::function<void(int64_t input_bytes)>;

// The most bytes ParallelDeflate can give for `size` input bytes.
int64_t DeflatedSizeBound(int64_t size);

// Compresses the `size` bytes that `read` delivers into one zlib stream
// given to `write`, with `jobs` threads (1: on the calling thread only).
// Holds about two blocks per thread. `done` may be empty. Raises what
// `read` or `write` raise, Exception when zlib runs out.
void ParallelDeflate(int64_t size, const DeflateInput& read, const DeflateOutput& write, int jobs,
                     const DeflateDone& done);

}  // namespace kelvo
