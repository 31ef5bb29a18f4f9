// The options that kelvo-pack takes besides a command's arguments, and the
// usage errors found in reading a command line.
#pragma once

#include <string>
#include <vector>

#include "base/exception.h"

namespace kelvo {

struct ToolOptions {
  int jobs = 0;  // compressing threads; 0: one per processor
  bool jobs_given = false;
  bool quiet = false;   // no progress line
  std::string stub;     // wrap --stub; empty: the stub installed with the tool
  std::string ca_file;  // verify --ca: PEM root certificates to trust; empty: the system's roots
  bool strict = false;  // verify --strict: trust findings fail the check
};

// A command line the tool cannot read. Told apart from the other failures
// by its exit status (2): the problem in one line, then where help is.
class UsageError : public Exception {
 public:
  // `command` is empty when there is none (or it is unknown).
  UsageError(std::string command, const std::string& problem)
      : Exception(command.empty() ? problem : command + ": " + problem),
        command_(std::move(command)) {}
  const std::string& Command() const { return command_; }

 private:
  std::string command_;
};

// One option as the tool reads it and its help describes it.
struct ToolOption {
  std::string name;                   // "--jobs"
  std::string short_name;             // "-j"; empty when there is none
  std::string value;                  // what it takes, as the help names it ("N"); empty: nothing
  std::vector<std::string> commands;  // the commands that take it
  std::string help;                   // what it does, one sentence
  bool in_synopsis = true;            // shown as "[-j N]" in the command's usage lines (not --stub,
                                      // which wrap's own forms name)
};

// The options a command may take, in the order the help lists them. --help,
// --version and "--" are every command's and not among them.
const std::vector<ToolOption>& ToolOptionList();

// Takes the options of `command` out of `args`, wherever they stand before a
// "--", which is dropped too: what remains are the operands, in their
// order. Raises UsageError for an argument that starts with '-' and is not
// an option of `command` ("-" alone is an operand), an option without its
// value, a job count that is not a whole number from 1 to kMaxJobs, and a
// file option given twice.
ToolOptions TakeToolOptions(const std::string& command, std::vector<std::string>& args);

inline constexpr int kMaxJobs = 256;
// One job per processor by default, in a 32-bit process at most 32: each
// holds about 4.7 MiB (two 1 MiB blocks in and out, deflate's state) and
// reserves a 2 MiB stack, so 32 take about 215 MiB, well inside the 2 GiB
// (4 GiB on 64-bit Windows) of its address space; 256 would take 1.7 GiB.
inline constexpr int kMaxDefaultJobs = sizeof(void*) == 4 ? 32 : kMaxJobs;

// The job count on a machine with `processors` when none is given.
int DefaultJobCount(int processors);
// `options.jobs`, or the default for this machine when it was not given.
int JobCount(const ToolOptions& options);

}  // namespace kelvo
