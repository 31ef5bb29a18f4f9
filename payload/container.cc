#include "payload/container.h"

#include <new>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/path.h"
#include "payload/container_reader.h"

namespace kelvo {
namespace {

bool IsRootOrDrive(const std::string& dir) {
  return dir.empty() || (dir.size() == 2 && dir[1] == ':');
}

// Creates `dir` with every missing parent, outermost first. Failures show
// later, when the first file cannot be created there.
void ForceDirectories(std::string dir) {
  if (dir.empty()) throw EInOutError(kUnableToCreateDirectory);
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  if (IsRootOrDrive(dir) || DirectoryExists(dir)) return;
  size_t parent_end = LastDelimiter(dir, "\\/");
  if (parent_end != std::string::npos && parent_end > 0)
    ForceDirectories(dir.substr(0, parent_end));
  CreateOneDirectory(dir);
}

std::string NamePrefix(const std::string& target_dir) {
  size_t last = LastDelimiter(target_dir, "\\");
  bool ends_with_backslash = last != std::string::npos && last + 1 == target_dir.size();
  return ends_with_backslash ? target_dir : target_dir + '\\';
}

void UnpackEntry(ContainerReader& reader, const std::string& prefix,
                 UnpackProgress* progress) {
  EntryHeader entry = reader.ReadEntryHeader();
  if (progress) progress->EntryStarted(entry.name, entry.size);
  std::string path = prefix + entry.name;
  File output = File::Create(path);
  reader.DecodeEntry(entry, [&](const unsigned char* data, size_t count) {
    if (progress && progress->StopRequested()) {
      // A stopped unpacking leaves no unfinished file behind.
      output.Close();
      RemoveFile(path);
      throw EInOutError(kOperationAborted);
    }
    output.WriteAll(data, count);
    if (!progress) return;
    progress->BytesWritten(static_cast<int64_t>(count));
    progress->ContainerConsumed(reader.Position());
  });
  if (!progress) return;
  progress->EntryWhole(output.Identity());
  output.Close();
  progress->EntryPlaced(path);
}

void UnpackEntries(ContainerReader& reader, const std::string& prefix,
                   UnpackProgress* progress) {
  int32_t count = reader.ReadEntryCount();
  for (int32_t i = 0; i < count; ++i) UnpackEntry(reader, prefix, progress);
}

template <class Unpack>
UnpackResult Guarded(Unpack unpack) {
  try {
    unpack();
    return {};
  } catch (const Exception& error) {
    return {false, error.Message()};
  } catch (const std::bad_alloc&) {
    return {false, kOutOfMemory};
  } catch (...) {
    return {false, kDecompressionError};
  }
}

}  // namespace

UnpackResult UnpackContainer(const std::string& container_path,
                             const std::string& target_dir,
                             UnpackProgress* progress) {
  return Guarded([&] {
    ForceDirectories(target_dir);
    File container = File::OpenExclusive(container_path);
    ContainerReader reader(container);
    UnpackEntries(reader, NamePrefix(target_dir), progress);
  });
}

UnpackResult UnpackContainer(const PayloadView& container, const std::string& target_dir,
                             UnpackProgress* progress) {
  return Guarded([&] {
    ForceDirectories(target_dir);
    ContainerReader reader(container.data, container.size);
    UnpackEntries(reader, NamePrefix(target_dir), progress);
  });
}

UnpackResult UnpackContainer(const PayloadInFile& container, const std::string& target_dir,
                             UnpackProgress* progress) {
  return Guarded([&] {
    ForceDirectories(target_dir);
    File file = File::OpenDenyWrite(container.path);
    ContainerReader reader(file, container.offset, container.size);
    UnpackEntries(reader, NamePrefix(target_dir), progress);
  });
}

UnpackResult UnpackContainer(const std::string& container_path,
                             const std::string& target_dir) {
  return UnpackContainer(container_path, target_dir, nullptr);
}

}  // namespace kelvo
