// kelvo-pack: makes, lists, unpacks and fingerprints payload containers;
// wraps an installer into the setup program and verifies one.
#include <cstdio>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "fingerprint/file_md5.h"
#include "payload/container.h"
#include "payload/container_reader.h"
#include "tools/pack/packer.h"
#include "tools/pack/terminal_progress.h"
#include "tools/pack/tool_options.h"
#include "tools/pack/verify.h"
#include "tools/pack/wrap.h"

namespace kelvo {
namespace {

constexpr char kUsage[] =
    "usage: kelvo-pack pack [-j N] [--quiet] OUTPUT FILE[=NAME]...\n"
    "       kelvo-pack list CONTAINER\n"
    "       kelvo-pack unpack [--quiet] CONTAINER DIR\n"
    "       kelvo-pack md5 FILE\n"
    "       kelvo-pack wrap [-j N] [--quiet] STUB.exe INSTALLER.exe OUTPUT.exe\n"
    "       kelvo-pack verify [--quiet] SETUP.exe\n"
    "-j N, --jobs N: compress on N threads (default: one per processor)\n"
    "--quiet: no progress line\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelvo-pack: %s\n", message.c_str());
  return 1;
}

int Pack(const std::vector<std::string>& args, const ToolOptions& options) {
  std::vector<PackInput> inputs;
  for (size_t i = 1; i < args.size(); ++i) inputs.push_back(ParsePackArgument(args[i]));
  TerminalProgress progress(options.quiet);
  PackContainer(args[0], inputs, &progress, JobCount(options));
  return 0;
}

int List(const std::string& container_path) {
  File container = File::OpenExclusive(container_path);
  ContainerReader reader(container);
  int32_t count = reader.ReadEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    EntryHeader entry = reader.ReadEntryHeader();
    int64_t start = reader.Position();
    reader.DecodeEntry(entry, [](const unsigned char*, size_t) {});
    std::printf("%s\t%d\t%lld\n", entry.name.c_str(), entry.size,
                static_cast<long long>(reader.Position() - start));
  }
  return 0;
}

int Unpack(const std::string& container_path, const std::string& dir, const ToolOptions& options) {
  UnpackResult result;
  {
    TerminalProgress progress(options.quiet);
    result = UnpackContainer(container_path, dir, &progress);
  }
  return result.finished ? 0 : Fail(result.error);
}

int Md5(const std::string& file) {
  std::printf("%s\n", FileMD5Hex(file).c_str());
  return 0;
}

int Wrap(const std::string& stub, const std::string& installer, const std::string& output,
         const ToolOptions& options) {
  TerminalProgress progress(options.quiet);
  WrapInstaller(stub, installer, output, &progress, JobCount(options));
  return 0;
}

int Verify(const std::string& setup, const ToolOptions& options) {
  TerminalProgress progress(options.quiet);
  VerifySetupProgram(setup, [](const VerifiedEntry& entry) {
    std::printf("%s\t%d\t%lld\n", entry.name.c_str(), entry.size,
                static_cast<long long>(entry.compressed_size));
    std::fflush(stdout);
  }, &progress);
  std::printf("md5 : %s\n", FileMD5Hex(setup).c_str());
  return 0;
}

int Run(const std::string& command, std::vector<std::string> args) {
  ToolOptions options = TakeToolOptions(args);
  bool compresses = command == "pack" || command == "wrap";
  if (options.jobs_given && !compresses) args.clear();  // -j where nothing is compressed
  if (command == "pack" && args.size() >= 2) return Pack(args, options);
  if (command == "list" && args.size() == 1) return List(args[0]);
  if (command == "unpack" && args.size() == 2) return Unpack(args[0], args[1], options);
  if (command == "md5" && args.size() == 1) return Md5(args[0]);
  if (command == "wrap" && args.size() == 3) return Wrap(args[0], args[1], args[2], options);
  if (command == "verify" && args.size() == 1) return Verify(args[0], options);
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kelvo::kUsage, stderr);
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
