// kelvo-pack: makes, lists, unpacks and fingerprints payload containers;
// wraps an installer into the setup program and verifies one.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "fingerprint/file_md5.h"
#include "payload/container.h"
#include "payload/container_walker.h"
#include "payload/entry_names.h"
#include "payload/container_writer.h"
#include "tools/pack/console.h"
#include "tools/pack/program_payload.h"
#include "tools/pack/stub_location.h"
#include "tools/pack/terminal_progress.h"
#include "tools/pack/tool_options.h"
#include "tools/pack/trust.h"
#include "tools/pack/usage.h"
#include "tools/pack/verify.h"
#include "tools/pack/wrap.h"
#include "tools/pack/zone_mark.h"

namespace kelvo {
namespace {

int Fail(const std::string& message) {
  WriteText(stderr, "kelvo-pack: " + message + "\n");
  return 1;
}

int Pack(const std::vector<std::string>& args, const ToolOptions& options) {
  std::vector<PackInput> inputs;
  for (size_t i = 1; i < args.size(); ++i) inputs.push_back(ParsePackArgument(args[i]));
  TerminalProgress progress(options.quiet);
  PackContainer(args[0], inputs, &progress, JobCount(options));
  return 0;
}

void PrintEntries(const std::vector<WalkedEntry>& entries) {
  for (const WalkedEntry& entry : entries)
    WriteText(stdout, entry.name + "\t" + std::to_string(entry.size) + "\t" +
                          std::to_string(entry.compressed_size) + "\n");
}

// Nothing is listed unless the whole file (or the program's whole payload)
// is a container.
int List(const std::string& container_path) {
  File container = File::OpenRegular(container_path);
  ContainerRange range = ContainerRangeOf(container);
  PrintEntries(CollectEntries(container, range));
  return 0;
}

int Unpack(const std::string& container_path, const std::string& dir, const ToolOptions& options) {
  File container = File::OpenRegular(container_path);
  ContainerRange range = ContainerRangeOf(container);
  BeforePlacing mark = CarryZoneMark(container_path);
  TerminalProgress progress(options.quiet);
  UnpackWholeContainer(container, range, dir, &progress, mark);
  return 0;
}

int Md5(const std::string& file) {
  WriteText(stdout, FileMD5Hex(file) + "\n");
  return 0;
}

// "wrap STUB INSTALLER", the older form with OUTPUT left out, reads as
// "wrap INSTALLER OUTPUT": it must not overwrite the installer it names.
void RefuseProgramAsOutput(const std::string& output) {
  if (KindOfPath(output) == PathKind::kRegularFile && IsProgramWithoutPayload(output))
    throw Exception("\"" + output +
                    "\" is a Windows program without a payload, not a setup "
                    "program to replace; to wrap with a stub of your choice, name all three: "
                    "kelvo-pack wrap STUB.exe INSTALLER.exe OUTPUT.exe");
}

int Wrap(const WrapArguments& args, const ToolOptions& options) {
  if (args.stub.empty()) RefuseProgramAsOutput(args.output);
  std::string stub = args.stub.empty() ? FindStub(StubSearchPlaces()) : args.stub;
  TerminalProgress progress(options.quiet);
  WrapInstaller(stub, args.installer, args.output, &progress, JobCount(options));
  return 0;
}

// Entries that unpack to one file on Windows: the later one wins there.
void WarnOfCollisions(const std::vector<WalkedEntry>& entries) {
  std::vector<std::string> names;
  for (const WalkedEntry& entry : entries) names.push_back(entry.name);
  for (const EntryNameCollision& collision : FindEntryNameCollisions(names))
    WriteText(stderr, "kelvo-pack: warning: " + collision.Message() + "\n");
}

// A trust finding is a warning, or with --strict an error.
bool ReportFindings(const std::vector<std::string>& findings, const ToolOptions& options) {
  for (const std::string& finding : findings)
    WriteText(stderr,
              std::string("kelvo-pack: ") + (options.strict ? "" : "warning: ") + finding + "\n");
  return options.strict && !findings.empty();
}

// The signature's lines come first and always, whatever the state of the
// payload, so that a damaged file shows whether it changed after signing;
// then the checksum, then the payload. The entries only once all passed.
int Verify(const std::string& setup, const ToolOptions& options) {
  TrustAnchors anchors =
      LoadTrustAnchors(options.ca_file, static_cast<int64_t>(std::time(nullptr)));
  VerifiedProgram verified;
  {
    TerminalProgress progress(options.quiet);  // its line is gone before the listing
    verified = VerifySetupProgram(setup, anchors, &progress);
  }
  for (const std::string& warning : verified.signature.warnings)
    WriteText(stderr, "kelvo-pack: warning: " + warning + "\n");
  for (const std::string& line : verified.signature.lines) WriteText(stdout, line + "\n");
  std::fflush(stdout);
  bool strict_failure = ReportFindings(verified.signature.findings, options);
  // Every integrity fault is told: a changed payload breaks the checksum too.
  std::vector<std::string> faults;
  if (!verified.checksum_fault.empty()) faults.push_back(verified.checksum_fault);
  if (!verified.signature.sound) faults.push_back("\"" + setup + "\": its signature does not hold");
  if (!verified.payload_fault.empty()) faults.push_back(verified.payload_fault);
  if (strict_failure)
    faults.push_back("\"" + setup + "\": Windows would not trust its signature (--strict)");
  if (options.strict && !verified.signature.signed_file)
    faults.push_back("\"" + setup +
                     "\": it is not signed, and --strict asks for a trusted signature");
  for (const std::string& fault : faults) Fail(fault);
  if (!faults.empty()) return 1;
  WarnOfCollisions(verified.entries);
  PrintEntries(verified.entries);
  WriteText(stdout, "md5 : " + FileMD5Hex(setup) + "\n");
  return 0;
}

int Run(const std::string& command, std::vector<std::string> args) {
  if (std::optional<int> answered = AnswerHelpOrVersion(command, args)) return *answered;
  RequireCommand(command);
  ToolOptions options = TakeToolOptions(command, args);  // args: the operands
  if (command == "wrap") return Wrap(ParseWrapArguments(args, options), options);
  RequireOperands(command, args);
  if (command == "pack") return Pack(args, options);
  if (command == "list") return List(args[0]);
  if (command == "unpack") return Unpack(args[0], args[1], options);
  if (command == "md5") return Md5(args[0]);
  return Verify(args[0], options);  // the one command left
}

// A usage error in one line, and where to read how the command is used.
int FailUsage(const UsageError& error) {
  std::string help = error.Command().empty() ? "--help" : error.Command() + " --help";
  WriteText(stderr, "kelvo-pack: " + error.Message() + "\nTry 'kelvo-pack " + help + "'.\n");
  return 2;
}

}  // namespace

int RunTool(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    WriteText(stderr, UsageText());
    return 2;
  }
  std::vector<std::string> args(arguments.begin() + 1, arguments.end());
  try {
    return Run(arguments[0], args);
  } catch (const UsageError& error) {
    return FailUsage(error);
  } catch (const Exception& error) {
    return Fail(error.Message());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

}  // namespace kelvo
