#include "payload/container.h"

#include <memory>
#include <new>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "base/messages.h"
#include "base/path.h"
#include "base/replacement_file.h"
#include "base/system.h"
#include "payload/container_messages.h"
#include "payload/container_reader.h"
#include "payload/container_walker.h"
#include "payload/entry_names.h"
#include "product_names.h"

namespace kelvo {
namespace {

bool IsRootOrDrive(const std::string& dir) {
  return dir.empty() || (dir.size() == 2 && dir[1] == ':');
}

// Creates `dir` with every missing parent, outermost first. Failures show
// later, when the first file cannot be created there.
void ForceDirectories(std::string dir) {
  if (dir.empty()) throw Exception(kUnableToCreateDirectory);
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

// A subdirectory named in an entry must be a real one: through a link the
// entry would land outside the target directory.
void RefuseLinkedSubdirectories(const std::string& prefix, const std::string& name) {
  for (size_t i = name.find_first_of("\\/"); i != std::string::npos;
       i = name.find_first_of("\\/", i + 1)) {
    if (IsLink(prefix + name.substr(0, i)))
      throw Exception(FormatText(kEntryThroughLink, {name, name.substr(0, i)}));
  }
}

// The file an entry is written to: a temporary beside its target, which
// takes the target's place only when the entry is whole. A link with the
// target's name is replaced, never written through.
std::unique_ptr<ReplacementFile> OpenEntryOutput(const std::string& prefix, const std::string& name,
                                                 const std::string& container_path,
                                                 UnpackProgress* progress) {
  std::string path = prefix + name;
  RefuseLinkedSubdirectories(prefix, name);
  // By name as well: the container file may not exist yet when the setup
  // program unpacks from memory while it writes install.dat.
  if (IsSameFile(path, container_path) || NamesOneFile(path, container_path))
    throw Exception(FormatText(kEntryReplacesContainer, {name}));
  if (IsSameFile(path, ExecutablePath()))
    throw Exception(FormatText(kEntryReplacesProgram, {name}));
  StopCheck stop;
  if (progress) stop = [progress] { return progress->StopRequested(); };
  return std::make_unique<ReplacementFile>(path, std::move(stop));
}

void UnpackEntry(ContainerReader& reader, const std::string& prefix,
                 const std::string& container_path, UnpackProgress* progress) {
  EntryHeader entry = reader.ReadEntryHeader();
  if (progress) progress->EntryStarted(entry.name, entry.size);
  std::unique_ptr<ReplacementFile> output =
      OpenEntryOutput(prefix, entry.name, container_path, progress);
  reader.DecodeEntry(entry, [&](const unsigned char* data, size_t count) {
    // A stopped unpacking leaves no unfinished file: the temporary goes.
    if (progress && progress->StopRequested()) throw Exception(kOperationAborted);
    output->Output().WriteAll(data, count);
    if (!progress) return;
    progress->EntryBytesDone(static_cast<int64_t>(count));
    progress->ContainerConsumed(reader.Position());
  });
  FileIdentity placed = output->Commit();
  if (progress) progress->EntryPlaced(output->TargetPath(), placed);
}

void UnpackEntries(ContainerReader& reader, const std::string& prefix,
                   const std::string& container_path, UnpackProgress* progress) {
  int32_t count = reader.ReadEntryCount();
  for (int32_t i = 0; i < count; ++i) UnpackEntry(reader, prefix, container_path, progress);
}

// Decodes every entry into its temporary; the temporaries take their
// targets' places, in the container's order, once the walk has checked the
// whole container.
class DeferredPlacement : public ContainerVisitor {
 public:
  DeferredPlacement(std::string prefix, std::string container_path, UnpackProgress* progress)
      : prefix_(std::move(prefix)),
        container_path_(std::move(container_path)),
        progress_(progress) {}

  PieceSink EntryBegins(const EntryHeader& entry) override {
    if (progress_) progress_->EntryStarted(entry.name, entry.size);
    outputs_.push_back(OpenEntryOutput(prefix_, entry.name, container_path_, progress_));
    File& output = outputs_.back()->Output();
    return [&output, progress = progress_](const unsigned char* data, size_t count) {
      output.WriteAll(data, count);
      if (progress) progress->EntryBytesDone(static_cast<int64_t>(count));
    };
  }

  void PlaceAll(const BeforePlacing& before_placing) {
    if (before_placing) {
      for (auto& output : outputs_) before_placing(output->TemporaryPath(), output->TargetPath());
    }
    std::vector<FileIdentity> placed;
    for (auto& output : outputs_) placed.push_back(output->Commit());
    if (!progress_) return;
    for (size_t i = 0; i < outputs_.size(); ++i)
      progress_->EntryPlaced(outputs_[i]->TargetPath(), placed[i]);
  }

 private:
  std::string prefix_;
  std::string container_path_;
  UnpackProgress* progress_;
  std::vector<std::unique_ptr<ReplacementFile>> outputs_;
};

// Lack of memory is told in the system's words like every other failure.
template <class Unpack>
void Guarded(Unpack unpack) {
  try {
    unpack();
  } catch (const std::bad_alloc&) {
    throw Exception(kOutOfMemory);
  }
}

}  // namespace

// The setup program writes the same container as install.dat beside the
// entries meanwhile: an entry of that name is refused like one that names
// the container file.
void UnpackContainer(const PayloadView& container, const std::string& target_dir,
                     UnpackProgress* progress) {
  Guarded([&] {
    ForceDirectories(target_dir);
    ContainerReader reader(container.data, container.size);
    std::string prefix = NamePrefix(target_dir);
    UnpackEntries(reader, prefix, prefix + kContainerFileName, progress);
  });
}

void UnpackContainer(const PayloadInFile& container, const std::string& target_dir,
                     UnpackProgress* progress) {
  Guarded([&] {
    ForceDirectories(target_dir);
    File file = File::OpenDenyWrite(container.path);
    ContainerReader reader(file, container.offset, container.size);
    std::string prefix = NamePrefix(target_dir);
    UnpackEntries(reader, prefix, prefix + kContainerFileName, progress);
  });
}

void UnpackWholeContainer(File& file, const ContainerRange& range, const std::string& target_dir,
                          UnpackProgress* progress, const BeforePlacing& before_placing) {
  ForceDirectories(target_dir);
  DeferredPlacement placement(NamePrefix(target_dir), file.Path(), progress);
  WalkContainer(file, range, placement);
  placement.PlaceAll(before_placing);
}

}  // namespace kelvo
