/*
 * Builds a container out of a list of input files: an entry count, then for each entry its name
 * length, name, uncompressed size and deflated data. A first pass checks and measures every input
 * and bounds the total, so a refusal comes before the output is opened. The sizes found there are
 * the ones written in the entry headers, and the second pass fails if a file then yields fewer
 * bytes. Commit is reached only when every entry has been written.
 */
#include "tools/pack/packer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/replacement_file.h"
#include "payload/container_reader.h"
#include "payload/limits.h"
#include "tools/pack/parallel_deflate.h"

namespace kelvo {
namespace {

constexpr int64_t kEntryHeaderBytes = 8;  // NameLength and EntrySize

constexpr char kOutputIsInput[] =
    "Output \"%s\" is the input \"%s\"; packing would destroy that input";
constexpr char kSubdirectoryEntryName[] =
    "Entry name \"%s\" names a subdirectory ('\\' or '/'), which unpacking does not create";
constexpr char kInputTooLarge[] = "File \"%s\" is larger than 2147483647 bytes";
constexpr char kPayloadTooLarge[] =
    "The container could reach %s bytes, more than the %s bytes that a setup program "
    "can carry";

// Least significant byte first whatever the host's byte order: 258 (0x0102) becomes 02 01 00 00.
// The shifts work on the unsigned copy, so a negative value brings in no sign bits.
void WriteInt32(File& output, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                            static_cast<unsigned char>(v >> 16),
                            static_cast<unsigned char>(v >> 24)};
  output.WriteAll(bytes, sizeof bytes);
}

// The unpacker writes every entry straight into its target directory, so a
// name must be one it accepts and hold no separator.
void CheckEntryName(const std::string& name) {
  if (name.empty() || !IsSafeEntryName(name)) throw Exception(UnsafeEntryNameMessage(name));
  if (name.find_first_of("\\/") != std::string::npos)
    throw Exception(FormatText(kSubdirectoryEntryName, {name}));
}

// The size of `input`, after refusing what cannot go into `output_path`.
int32_t CheckedInputSize(const PackInput& input, const std::string& output_path) {
  CheckEntryName(input.entry_name);
  if (IsSameFile(input.path, output_path))
    throw Exception(FormatText(kOutputIsInput, {output_path, input.path}));
  File file = File::OpenDenyWrite(input.path);
  int64_t size = file.Size();
  if (size < 0) throw EReadError(kStreamReadError);
  // The entry's size field is a signed 32-bit integer: 2147483647 still passes, and the narrowing
  // below loses nothing.
  if (size > std::numeric_limits<int32_t>::max())
    throw Exception(FormatText(kInputTooLarge, {input.path}));
  return static_cast<int32_t>(size);
}

// The most bytes the container can take: every header, and for each stream
// its bound (incompressible data grows by about 0.03%).
// Installers are compressed already, so the bound is close to the real size.
int64_t ContainerSizeBound(const std::vector<PackInput>& inputs,
                           const std::vector<int32_t>& sizes) {
  // The sum is 64-bit because a few inputs near 2 GB would overflow 32 bits. An entry named
  // "a.exe" adds 8 + 5 bytes and the bound of its stream.
  int64_t bound = 4;  // EntryCount
  for (size_t i = 0; i < inputs.size(); ++i)
    bound += kEntryHeaderBytes + static_cast<int64_t>(inputs[i].entry_name.size()) +
             DeflatedSizeBound(sizes[i]);
  return bound;
}

// Writes one entry. `size` must be the value CheckedInputSize gave, because it goes into the
// header before any data is read.
void PackEntry(File& output, const PackInput& input, int32_t size, PackProgress* progress,
               int jobs) {
  WriteInt32(output, static_cast<int32_t>(input.entry_name.size()));
  output.WriteAll(input.entry_name.data(), input.entry_name.size());
  WriteInt32(output, size);
  if (progress) progress->EntryStarted(input.entry_name, size);
  File file = File::OpenDenyWrite(input.path);
  auto read = [&](unsigned char* buffer, size_t count) {
    // A read may return fewer bytes than asked, so it is repeated until the buffer is full. Zero
    // means that the file ended before `size` bytes, which would leave the header wrong.
    for (size_t got = 0; got < count;) {
      size_t more = file.Read(buffer + got, count - got);
      if (more == 0) throw Exception("File \"" + input.path + "\" changed while packing");
      got += more;
    }
  };
  auto write = [&](const unsigned char* data, size_t count) { output.WriteAll(data, count); };
  auto done = [&](int64_t count) {
    if (progress) progress->BytesRead(count);
  };
  // The callbacks hold references to locals of this function, so they are valid only until it
  // returns.
  ParallelDeflate(size, read, write, jobs, done);
}

}  // namespace

// Splits at the first '=', so a later one belongs to the path: "a.exe=in/b=c.exe" names the entry
// "a.exe" and reads "in/b=c.exe". Without '=' the name is what follows the last separator. "in/"
// gives an empty name, which CheckEntryName refuses.
PackInput ParsePackArgument(const std::string& argument) {
  size_t equals = argument.find('=');
  if (equals != std::string::npos) return {argument.substr(0, equals), argument.substr(equals + 1)};
  size_t slash = argument.find_last_of("/\\");
  return {argument, slash == std::string::npos ? argument : argument.substr(slash + 1)};
}

void PackContainer(const std::string& output_path, const std::vector<PackInput>& inputs,
                   PackProgress* progress, int jobs) {
  std::vector<int32_t> sizes;
  for (const PackInput& input : inputs) sizes.push_back(CheckedInputSize(input, output_path));
  int64_t bound = ContainerSizeBound(inputs, sizes);
  // The worst case is compared, not the compressed size, which is unknown until the work is done.
  // A bound equal to the limit passes.
  if (bound > kMaxPayloadBytes)
    throw Exception(FormatText(kPayloadTooLarge,
                               {std::to_string(bound), std::to_string(kMaxPayloadBytes)}));
  ReplacementFile output(output_path);
  WriteInt32(output.Output(), static_cast<int32_t>(inputs.size()));
  for (size_t i = 0; i < inputs.size(); ++i)
    PackEntry(output.Output(), inputs[i], sizes[i], progress, jobs);
  output.Commit();
}

}  // namespace kelvo
