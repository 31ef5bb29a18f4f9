#include "payload/container_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/replacement_file.h"
#include "base/system.h"
#include "payload/container_reader.h"
#include "payload/entry_names.h"
#include "payload/limits.h"
#include "payload/parallel_deflate.h"
#include "product_names.h"

namespace kelvo {
namespace {

constexpr int64_t kEntryHeaderBytes = 8;  // NameLength and EntrySize

constexpr char kEntryNameTwice[] =
    "Entry name \"%s\" is given twice (entries %s and %s): on Windows \"%s\" and \"%s\" are "
    "one file";
constexpr char kSetupProgramFileName[] =
    "Entry name \"%s\" is a file of the setup program itself (\"%s\" or \"%s\"), "
    "which unpacking would overwrite";
constexpr char kInputGrew[] =
    "File \"%s\" changed while packing: it grew past the %s bytes it "
    "had when packing began";
constexpr char kInputShrank[] = "File \"%s\" changed while packing: it ended before %s bytes";
constexpr char kOutputIsInput[] =
    "Output \"%s\" is the input \"%s\"; packing would destroy that input";
constexpr char kSubdirectoryEntryName[] =
    "Entry name \"%s\" names a subdirectory ('\\' or '/'), which unpacking does not create";
constexpr char kInputTooLarge[] = "File \"%s\" is larger than 2147483647 bytes";
constexpr char kPayloadTooLarge[] =
    "The container could reach %s bytes, more than the %s bytes that a setup program "
    "can carry";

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

// The setup program writes its container and unpacks beside its own file:
// entries with those names fail or destroy something on the user's machine.
void CheckNotSetupProgramFile(const std::string& name) {
  for (const char* own : {kContainerFileName, kSetupFileName})
    if (NamesOneFile(name, own))
      throw Exception(
          FormatText(kSetupProgramFileName, {name, kContainerFileName, kSetupFileName}));
}

// Names that unpack to one file on Windows would leave only the later one.
void CheckNamesDistinct(const std::vector<PackInput>& inputs) {
  std::vector<std::string> names;
  for (const PackInput& input : inputs) names.push_back(input.entry_name);
  for (const EntryNameCollision& c : FindEntryNameCollisions(names))
    throw Exception(
        FormatText(kEntryNameTwice, {c.second_name, std::to_string(c.first_index),
                                     std::to_string(c.second_index), c.first_name, c.second_name}));
}

// The size of `input`, after refusing what cannot go into `output_path`.
int32_t CheckedInputSize(const PackInput& input, const std::string& output_path) {
  CheckEntryName(input.entry_name);
  CheckNotSetupProgramFile(input.entry_name);
  if (IsSameFile(input.path, output_path))
    throw Exception(FormatText(kOutputIsInput, {output_path, input.path}));
  File file = File::OpenRegular(input.path);
  int64_t size = file.Size();
  if (size < 0) throw EReadError(kStreamReadError);
  if (size > std::numeric_limits<int32_t>::max())
    throw Exception(FormatText(kInputTooLarge, {input.path}));
  return static_cast<int32_t>(size);
}

// The most bytes the container can take: every header, and for each stream
// its bound (incompressible data grows by about 0.03%).
// Installers are compressed already, so the bound is close to the real size.
int64_t ContainerSizeBound(const std::vector<PackInput>& inputs,
                           const std::vector<int32_t>& sizes) {
  int64_t bound = 4;  // EntryCount
  for (size_t i = 0; i < inputs.size(); ++i)
    bound += kEntryHeaderBytes + static_cast<int64_t>(inputs[i].entry_name.size()) +
             DeflatedSizeBound(sizes[i]);
  return bound;
}

void PackEntry(File& output, const PackInput& input, int32_t size, PackProgress* progress,
               int jobs) {
  WriteInt32(output, static_cast<int32_t>(input.entry_name.size()));
  output.WriteAll(input.entry_name.data(), input.entry_name.size());
  WriteInt32(output, size);
  if (progress) progress->EntryStarted(input.entry_name, size);
  File file = File::OpenRegular(input.path);
  auto read = [&](unsigned char* buffer, size_t count) {
    if (!ReadExact(file, buffer, count))
      throw Exception(FormatText(kInputShrank, {FullPathName(input.path), std::to_string(size)}));
  };
  auto write = [&](const unsigned char* data, size_t count) { output.WriteAll(data, count); };
  auto done = [&](int64_t count) {
    if (progress) progress->EntryBytesDone(count);
  };
  ParallelDeflate(size, read, write, jobs, done);
  // The size was taken when packing began; a file still being written (or
  // one of /proc, whose size says nothing) holds more than was stored.
  unsigned char beyond;
  if (file.Read(&beyond, 1) != 0)
    throw Exception(FormatText(kInputGrew, {FullPathName(input.path), std::to_string(size)}));
}

}  // namespace

PackInput ParsePackArgument(const std::string& argument) {
  size_t equals = argument.find('=');
  // A file whose own name holds '=' is taken as it is.
  if (equals != std::string::npos && !PathExists(argument))
    return {argument.substr(0, equals), argument.substr(equals + 1)};
  size_t slash = argument.find_last_of("/\\");
  return {argument, slash == std::string::npos ? argument : argument.substr(slash + 1)};
}

std::vector<int32_t> CheckPackInputs(const std::vector<PackInput>& inputs,
                                     const std::string& output_path) {
  CheckNamesDistinct(inputs);
  std::vector<int32_t> sizes;
  for (const PackInput& input : inputs) sizes.push_back(CheckedInputSize(input, output_path));
  int64_t bound = ContainerSizeBound(inputs, sizes);
  if (bound > kMaxPayloadBytes)
    throw Exception(
        FormatText(kPayloadTooLarge, {std::to_string(bound), std::to_string(kMaxPayloadBytes)}));
  return sizes;
}

void WriteContainer(File& output, const std::vector<PackInput>& inputs,
                    const std::vector<int32_t>& sizes, PackProgress* progress, int jobs) {
  WriteInt32(output, static_cast<int32_t>(inputs.size()));
  for (size_t i = 0; i < inputs.size(); ++i) PackEntry(output, inputs[i], sizes[i], progress, jobs);
}

void PackContainer(const std::string& output_path, const std::vector<PackInput>& inputs,
                   PackProgress* progress, int jobs) {
  std::vector<int32_t> sizes = CheckPackInputs(inputs, output_path);
  ReplacementFile output(output_path);
  WriteContainer(output.Output(), inputs, sizes, progress, jobs);
  output.Commit();
}

}  // namespace kelvo
