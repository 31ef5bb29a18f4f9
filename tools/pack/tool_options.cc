#include "tools/pack/tool_options.h"

#include <algorithm>

#include "base/exception.h"
#include "base/semaphore.h"

namespace kelvo {
namespace {

int ParseJobs(const std::string& option, const std::string& text) {
  int jobs = 0;
  bool digits = !text.empty() && text.size() <= 4;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) jobs = jobs * 10 + (c - '0');
  }
  if (!digits || jobs < 1 || jobs > kMaxJobs)
    throw Exception(option + " takes a number of threads from 1 to " + std::to_string(kMaxJobs) +
                    ", not \"" + text + "\"");
  return jobs;
}

}  // namespace

ToolOptions TakeToolOptions(std::vector<std::string>& args) {
  ToolOptions options;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--strict") {
      options.strict = true;
    } else if (arg == "--ca" && i + 1 < args.size()) {
      options.ca_file = args[++i];
    } else if (arg == "-j" || arg == "--jobs") {
      if (i + 1 == args.size()) throw Exception(arg + " needs a number of threads");
      options.jobs = ParseJobs(arg, args[++i]);
      options.jobs_given = true;
    } else if (arg.rfind("--jobs=", 0) == 0 || (arg.rfind("-j", 0) == 0 && arg.size() > 2)) {
      bool long_form = arg[1] == '-';
      options.jobs = ParseJobs(long_form ? "--jobs" : "-j", arg.substr(long_form ? 7 : 2));
      options.jobs_given = true;
    } else {
      rest.push_back(arg);
    }
  }
  args = std::move(rest);
  return options;
}

int DefaultJobCount(int processors) { return std::min(processors, kMaxDefaultJobs); }

int JobCount(const ToolOptions& options) {
  return options.jobs_given ? options.jobs : DefaultJobCount(ProcessorCount());
}

}  // namespace kelvo
