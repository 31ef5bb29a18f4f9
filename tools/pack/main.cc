// kelvo-pack: makes, lists, unpacks and fingerprints payload containers;
// wraps an installer into the setup program and verifies one.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "fingerprint/file_md5.h"
#include "payload/container.h"
#include "payload/container_walker.h"
#include "payload/entry_names.h"
#include "tools/pack/packer.h"
#include "tools/pack/stub_location.h"
#include "tools/pack/usage.h"
#include "tools/pack/verify.h"
#include "tools/pack/wrap.h"

namespace kelvo {
namespace {

constexpr int64_t kProgressThreshold = 16 << 20;  // smaller entries finish at once

// A one-line percentage on stderr, only when it is a terminal.
class TerminalProgress : public UnpackProgress, public PackProgress {
 public:
  TerminalProgress() : enabled_(isatty(2) != 0) {}
  void EntryStarted(const std::string& name, int32_t size) override { Start(name, size); }
  void EntryStarted(const std::string& name, int64_t size) override { Start(name, size); }
  void BytesWritten(int64_t count) override { Advance(count); }
  void BytesRead(int64_t count) override { Advance(count); }
  ~TerminalProgress() override { EndLine(); }

 private:
  void Start(const std::string& name, int64_t size) {
    EndLine();
    name_ = name;
    size_ = size;
    done_ = 0;
    shown_ = -1;
  }
  void Advance(int64_t count) {
    done_ += count;
    if (!enabled_ || size_ < kProgressThreshold) return;
    int percent = static_cast<int>(done_ * 100 / size_);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\r%s %3d%%", name_.c_str(), percent);
  }
  void EndLine() {
    if (shown_ >= 0) std::fputc('\n', stderr);
    shown_ = -1;
  }

  bool enabled_;
  std::string name_;
  int64_t size_ = 0, done_ = 0;
  int shown_ = -1;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelvo-pack: %s\n", message.c_str());
  return 1;
}

int Pack(const std::vector<std::string>& args) {
  std::vector<PackInput> inputs;
  for (size_t i = 1; i < args.size(); ++i) inputs.push_back(ParsePackArgument(args[i]));
  TerminalProgress progress;
  PackContainer(args[0], inputs, &progress);
  return 0;
}

void PrintEntries(const std::vector<WalkedEntry>& entries) {
  for (const WalkedEntry& entry : entries)
    std::printf("%s\t%d\t%lld\n", entry.name.c_str(), entry.size,
                static_cast<long long>(entry.compressed_size));
}

// Nothing is listed unless the whole file is a container.
int List(const std::string& container_path) {
  File container = File::OpenRegular(container_path);
  ContainerRange range = WholeFileRange(container);
  struct Collector : ContainerVisitor {
    void EntryEnds(const WalkedEntry& entry) override { entries.push_back(entry); }
    std::vector<WalkedEntry> entries;
  } collector;
  WalkContainer(container, range, collector);
  PrintEntries(collector.entries);
  return 0;
}

int Unpack(const std::string& container_path, const std::string& dir) {
  TerminalProgress progress;
  UnpackWholeContainer(container_path, dir, &progress);
  return 0;
}

int Md5(const std::string& file) {
  std::printf("%s\n", FileMD5Hex(file).c_str());
  return 0;
}

// "wrap STUB INSTALLER", the older form with OUTPUT left out, reads as
// "wrap INSTALLER OUTPUT": it must not overwrite the installer it names.
void RefuseProgramAsOutput(const std::string& output) {
  if (KindOfPath(output) == PathKind::kRegularFile && IsProgramWithoutPayload(output))
    throw Exception("\"" + output + "\" is a Windows program without a payload, not a setup "
                    "program to replace; to wrap with a stub of your choice, name all three: "
                    "kelvo-pack wrap STUB.exe INSTALLER.exe OUTPUT.exe");
}

int Wrap(const WrapArguments& args) {
  if (args.stub.empty()) RefuseProgramAsOutput(args.output);
  std::string stub = args.stub.empty() ? FindStub(StubSearchPlaces()) : args.stub;
  TerminalProgress progress;
  WrapInstaller(stub, args.installer, args.output, &progress);
  return 0;
}

// Entries that unpack to one file on Windows: the later one wins there.
void WarnOfCollisions(const std::vector<WalkedEntry>& entries) {
  std::vector<std::string> names;
  for (const WalkedEntry& entry : entries) names.push_back(entry.name);
  for (const EntryNameCollision& collision : FindEntryNameCollisions(names))
    std::fprintf(stderr, "kelvo-pack: warning: %s\n", collision.Message().c_str());
}

int Verify(const std::string& setup) {
  std::vector<WalkedEntry> entries = VerifySetupProgram(setup);
  WarnOfCollisions(entries);
  PrintEntries(entries);
  std::printf("md5 : %s\n", FileMD5Hex(setup).c_str());
  return 0;
}

int Run(const std::string& command, const std::vector<std::string>& args) {
  if (std::optional<int> answered = AnswerHelpOrVersion(command, args)) return *answered;
  if (command == "pack" && args.size() >= 2) return Pack(args);
  if (command == "list" && args.size() == 1) return List(args[0]);
  if (command == "unpack" && args.size() == 2) return Unpack(args[0], args[1]);
  if (command == "md5" && args.size() == 1) return Md5(args[0]);
  if (command == "wrap") {
    if (std::optional<WrapArguments> wrap = ParseWrapArguments(args)) return Wrap(*wrap);
  }
  if (command == "verify" && args.size() == 1) return Verify(args[0]);
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kelvo::UsageText().c_str(), stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  try {
    return kelvo::Run(argv[1], args);
  } catch (const kelvo::Exception& error) {
    return kelvo::Fail(error.Message());
  } catch (const std::exception& error) {
    return kelvo::Fail(error.what());
  }
}
