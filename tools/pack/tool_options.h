// The options that kelvo-pack takes besides a command's arguments.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

struct ToolOptions {
  int jobs = 0;  // compressing threads; 0: one per processor
  bool jobs_given = false;
  bool quiet = false;   // no progress line
  std::string ca_file;  // verify: PEM roots to trust instead of the system's
  bool strict = false;  // verify: trust findings fail it
};

// Takes "-j N", "-jN", "--jobs N", "--jobs=N" and "--quiet" out of `args`,
// wherever they stand; the rest keep their order. Raises Exception for a
// job count that is not a whole number from 1 to kMaxJobs.
ToolOptions TakeToolOptions(std::vector<std::string>& args);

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
