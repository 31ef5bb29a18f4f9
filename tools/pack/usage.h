// What kelvo-pack says about itself: its version, the usage summary and the
// help of each command, and the reading of each command's operands.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/pack/tool_options.h"

namespace kelvo {

// "kelvo-pack VERSION", one line, the version of the CMake project.
std::string VersionLine();

// Every command with one line each and every option; `kelvo-pack` without
// a command prints it to stderr.
std::string UsageText();

// The help of `command`: its usage lines, what it does, and every option it
// takes; empty when there is no such command.
std::string CommandHelp(const std::string& command);

// The commands, in the order the usage lists them.
std::vector<std::string> CommandNames();

// Answers --help (or -h) and --version, given as the command or among a
// command's arguments before a "--": prints the text to stdout and returns
// 0. Raises UsageError for the help of an unknown command; nullopt when
// neither was asked for.
std::optional<int> AnswerHelpOrVersion(const std::string& command,
                                       const std::vector<std::string>& args);

// Raises UsageError unless `command` is one of CommandNames().
void RequireCommand(const std::string& command);

// Raises UsageError naming the first operand of `command` that is missing
// or the first one too many.
void RequireOperands(const std::string& command, const std::vector<std::string>& operands);

struct WrapArguments {
  std::string stub;  // empty: the stub installed with the tool
  std::string installer;
  std::string output;
};

// wrap's operands, its options taken out: "INSTALLER OUTPUT" (with or
// without --stub) or "STUB INSTALLER OUTPUT". Raises UsageError for
// any other count, and for a stub named both ways.
WrapArguments ParseWrapArguments(const std::vector<std::string>& operands,
                                 const ToolOptions& options);

}  // namespace kelvo
