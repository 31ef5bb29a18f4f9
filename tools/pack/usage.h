// What kelvo-pack says about itself: its version, the usage summary and the
// help of each command, and the reading of wrap's arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo {

// "kelvo-pack VERSION", one line, the version of the CMake project.
std::string VersionLine();

// Every command with one line each; a usage error prints it to stderr.
std::string UsageText();

// The help of `command`; empty when there is no such command.
std::string CommandHelp(const std::string& command);

// Answers --help (or -h) and --version, given as the command or among a
// command's arguments: prints the text to stdout and returns 0, or returns
// 2 after the usage text for the help of an unknown command. nullopt when
// neither was asked for.
std::optional<int> AnswerHelpOrVersion(const std::string& command,
                                       const std::vector<std::string>& args);

struct WrapArguments {
  std::string stub;  // empty: the stub installed with the tool
  std::string installer;
  std::string output;
};

// wrap's arguments: "[--stub FILE] INSTALLER OUTPUT" (--stub FILE or
// --stub=FILE anywhere) or "STUB INSTALLER OUTPUT"; nullopt for a usage
// error.
std::optional<WrapArguments> ParseWrapArguments(const std::vector<std::string>& args);

}  // namespace kelvo
