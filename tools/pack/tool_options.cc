/*
 * Separates a command's options from its operands, driven by the table in ToolOptionList.
 * TakeToolOptions walks the arguments once: MatchOption finds the table entry, the entry tells
 * whether the command takes it and whether a value must follow, and Apply stores the result.
 * Problems with a value are raised as plain Exceptions further down and turned into UsageErrors
 * that name the command. JobCount is asked afterwards, since the thread count may depend on the
 * machine.
 */
#include "tools/pack/tool_options.h"

#include <algorithm>

#include "base/semaphore.h"

namespace kelvo {
namespace {

// "pack and wrap", "pack, unpack, wrap and verify".
std::string Enumerated(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// `shown` is the option and its value as given ("-j 0", "--jobs=x").
int ParseJobs(const std::string& shown, const std::string& text) {
  int jobs = 0;
  // Four characters at most keep the sum below 10000, so it cannot overflow; "0008" is read as 8,
  // while "00008", "+8" and "" are refused.
  bool digits = !text.empty() && text.size() <= 4;
  for (char c : text) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) jobs = jobs * 10 + (c - '0');
  }
  if (!digits || jobs < 1 || jobs > kMaxJobs)
    throw Exception(shown + ": the number of threads is a whole number from 1 to " +
                    std::to_string(kMaxJobs));
  return jobs;
}

// An argument read as an option: which one, and the value attached to it
// ("--jobs=3", "-j3"), if any.
struct OptionMatch {
  const ToolOption* option = nullptr;
  bool value_attached = false;
  std::string value;
};

OptionMatch MatchOption(const std::string& arg) {
  for (const ToolOption& option : ToolOptionList()) {
    // An option without a short name holds "" there; it cannot match, because the caller passes
    // arguments of two characters or more.
    if (arg == option.name || arg == option.short_name) return {&option, false, {}};
    // Options that take no value match here too: "--quiet=1" is found with a value attached, and
    // the caller can say what is wrong with it instead of calling it unknown.
    std::string long_prefix = option.name + "=";
    if (arg.compare(0, long_prefix.size(), long_prefix) == 0)
      return {&option, true, arg.substr(long_prefix.size())};
    // "-j3" gives "3". The rest is taken as it stands, so "-j=3" gives "=3", which ParseJobs
    // refuses.
    if (!option.short_name.empty() && !option.value.empty() &&
        arg.compare(0, option.short_name.size(), option.short_name) == 0)
      return {&option, true, arg.substr(option.short_name.size())};
  }
  return {};
}

// A file option takes one file: a second would leave which one unclear.
void SetFile(std::string& file, const std::string& name, const std::string& value) {
  // Empty stands for "not given yet"; this holds because TakeToolOptions refuses an empty value
  // before it gets here.
  if (!file.empty()) throw Exception(name + " is given twice");
  file = value;
}

void Apply(const ToolOption& option, const std::string& shown, const std::string& value,
           ToolOptions& options) {
  // The table's long name decides, so "-j" arrives as "--jobs". A repeated --jobs replaces the
  // earlier count, unlike a repeated file option.
  if (option.name == "--quiet") {
    options.quiet = true;
  } else if (option.name == "--jobs") {
    options.jobs = ParseJobs(shown, value);
    options.jobs_given = true;
  } else if (option.name == "--stub") {
    SetFile(options.stub, option.name, value);
  } else if (option.name == "--ca") {
    SetFile(options.ca_file, option.name, value);
  } else if (option.name == "--strict") {
    options.strict = true;
  }
}

}  // namespace

const std::vector<ToolOption>& ToolOptionList() {
  // Built on the first call and kept until the program ends, so the pointers MatchOption returns
  // into it stay valid.
  static const std::vector<ToolOption> options = {
      {"--jobs",
       "-j",
       "N",
       {"pack", "wrap"},
       "compress on N threads, 1 to " + std::to_string(kMaxJobs) + " (default: one per processor" +
           (kMaxDefaultJobs < kMaxJobs ? ", at most " + std::to_string(kMaxDefaultJobs) : "") +
           ")"},
      {"--quiet", "", "", {"pack", "unpack", "wrap", "verify"}, "no progress line on a terminal"},
      {"--stub",
       "",
       "STUB.exe",
       {"wrap"},
       "the stub to put the installer into, instead of the one installed with the tool",
       false},
      {"--ca",
       "",
       "FILE",
       {"verify"},
       "trust the root certificates in FILE (PEM), and no others, instead of the system's"},
      {"--strict",
       "",
       "",
       {"verify"},
       "fail unless the program is signed and its signature trusted: a chain to a trusted "
       "root, the code-signing purpose, a certificate valid when it signed, and a timestamp"},
  };
  return options;
}

ToolOptions TakeToolOptions(const std::string& command, std::vector<std::string>& args) {
  ToolOptions options;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Arguments shorter than two characters are operands: "-" and the empty string.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    OptionMatch match = MatchOption(arg);
    if (!match.option) throw UsageError(command, "unknown option " + arg);
    const ToolOption& option = *match.option;
    // Messages use the spelling the user typed, "-j" or "--jobs".
    std::string name = arg.compare(0, 2, "--") == 0 ? option.name : option.short_name;
    const std::vector<std::string>& takers = option.commands;
    if (std::find(takers.begin(), takers.end(), command) == takers.end())
      throw UsageError(command, name + " is an option of " + Enumerated(takers) + " only");
    if (option.value.empty() && match.value_attached)
      throw UsageError(command, name + " takes no value: " + arg);
    std::string value = match.value, shown = arg;
    if (!option.value.empty() && !match.value_attached) {
      if (i + 1 == args.size())
        throw UsageError(command, "missing " + option.value + " after " + arg);
      // The next argument is the value whatever it starts with: after "--ca", even "--" is taken
      // as the file's name and does not end the options.
      value = args[++i];
      shown = arg + " " + value;
    }
    // Catches "--jobs=" as well as an empty argument after the option.
    if (!option.value.empty() && value.empty())
      throw UsageError(command, "missing " + option.value + " after " + arg);
    try {
      Apply(option, shown, value, options);
    } catch (const Exception& error) {
      throw UsageError(command, error.Message());
    }
  }
  // Replaced only at the end: `arg` refers into args during the loop, and a raised error leaves
  // the caller's list unchanged.
  args = std::move(operands);
  return options;
}

int DefaultJobCount(int processors) { return std::min(processors, kMaxDefaultJobs); }

int JobCount(const ToolOptions& options) {
  // The flag decides, not the number, so the 0 in an untouched ToolOptions is not taken for a
  // count.
  return options.jobs_given ? options.jobs : DefaultJobCount(ProcessorCount());
}

}  // namespace kelvo
