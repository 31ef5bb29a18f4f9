// The options that kelvo-pack takes besides a command's arguments.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

struct ToolOptions {
  int jobs = 0;        // compressing threads; 0: one per processor
  bool jobs_given = false;
  bool quiet = false;  // no progress line
};

// Takes "-j N", "-jN", "--jobs N", "--jobs=N" and "--quiet" out of `args`,
// wherever they stand; the rest keep their order. Raises Exception for a
// job count that is not a whole number from 1 to kMaxJobs.
ToolOptions TakeToolOptions(std::vector<std::string>& args);

inline constexpr int kMaxJobs = 256;

// `options.jobs`, or the processor count when it was not given.
int JobCount(const ToolOptions& options);

}  // namespace kelvo
