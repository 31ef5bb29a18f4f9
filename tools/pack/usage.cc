#include "tools/pack/usage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "product_names.h"
#include "tools/pack/console.h"
#include "tools/pack/tool_options.h"

namespace kelvo {
namespace {

struct CommandText {
  const char* name;
  const char* synopsis;  // the arguments
  const char* summary;   // one line
  std::string details;
};

std::vector<CommandText> Commands() {
  return {
      {"pack", "OUTPUT FILE[=NAME]...", "write a payload container",
       "Stores each FILE (a regular file) under its base name, or under NAME; an\n"
       "argument naming an existing file is a FILE, '=' and all. Entry names are\n"
       "file names: '\\' and '/', absolute and climbing names, names Windows reads\n"
       "as devices or streams, names that are one file on Windows (compared as\n"
       "Windows does: \"a.txt\" and \"A.TXT\", \"\u00C4.txt\" and \"\u00E4.txt\", not\n"
       "\"Stra\u00DFe\" and \"STRASSE\") and the setup program's own files are refused.\n"
       "OUTPUT is replaced only when the container is complete.\n"},
      {"list", "CONTAINER", "list a container's entries",
       "Decodes every entry and prints one line per entry: name, size and\n"
       "compressed size, separated by tabs; nothing unless the whole file is a\n"
       "container. CONTAINER may be a setup program (32- or 64-bit): its payload\n"
       "is then the container.\n"},
      {"unpack", "CONTAINER DIR", "unpack all entries or none",
       "Writes each entry beside its name in DIR (made when missing) and puts all\n"
       "of them in place once the whole file decoded as a container; a bad\n"
       "container changes nothing in DIR. Links in DIR are never followed.\n"
       "CONTAINER may be a setup program (32- or 64-bit): its payload is then the\n"
       "container.\n"},
      {"md5", "FILE", "print the setup window's MD5",
       "Prints FILE's MD5 as 32 lower-case hex digits, as the setup window shows\n"
       "the MD5 of its own file.\n"},
      {"wrap", "[--stub STUB.exe] INSTALLER.exe OUTPUT.exe", "write a setup program",
       "Writes OUTPUT.exe: a copy of the stub (the setup program without payload)\n"
       "whose payload holds INSTALLER.exe as \"" +
           std::string(kInstallerFileName) +
           "\".\n"
           "Without --stub it uses the stub installed with kelvo-pack: PREFIX/share/kelvo/\n"
           "for PREFIX/bin/kelvo-pack, beside kelvo-pack.exe on Windows.\n"
           "The older form \"wrap STUB.exe INSTALLER.exe OUTPUT.exe\" names the stub first.\n"
           "A signed stub is refused: sign after wrapping.\n"},
      {"verify", "SETUP.exe", "check a setup program",
       "Decodes the payload of SETUP.exe as the setup program would, checks its\n"
       "Authenticode signature and then its PE checksum, prints a line about the\n"
       "signature, lists the entries as list does and prints the file's MD5.\n"
       "Writes nothing; names the entry and offset of any damage.\n"
       "The signature line is \"signature: none\", \"signature: present, digest\n"
       "matches (SHA-256), signed by SUBJECT\", or, with exit status 1, \"...,\n"
       "digest does not match the file\" (changed after signing) or \"...,\n"
       "signature does not verify\"; nested signatures get a line each. This\n"
       "checks integrity only: whether to trust the signer is for the system to say.\n"},
  };
}

std::optional<CommandText> FindCommand(const std::string& name) {
  for (const CommandText& command : Commands())
    if (name == command.name) return command;
  return std::nullopt;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool Contains(const std::vector<std::string>& args, bool (*matches)(const std::string&)) {
  for (const std::string& arg : args)
    if (matches(arg)) return true;
  return false;
}

int Print(const std::string& text, std::FILE* stream, int exit_code) {
  WriteText(stream, text);
  return exit_code;
}

}  // namespace

std::string VersionLine() { return std::string("kelvo-pack ") + KELVO_VERSION + "\n"; }

std::string UsageText() {
  std::string text = "usage: kelvo-pack COMMAND ARGUMENTS...\n\ncommands:\n";
  for (const CommandText& command : Commands()) {
    std::string line = std::string("  ") + command.name + " " + command.synopsis;
    line.resize(std::max<size_t>(line.size() + 2, 51), ' ');
    text += line + command.summary + "\n";
  }
  return text +
         "\noptions, after the command:\n"
         "  -j N, --jobs N   pack, wrap: compress on N threads (default: one per\n"
         "                   processor, at most " +
         std::to_string(kMaxDefaultJobs) +
         ")\n"
         "  --quiet          pack, unpack, wrap, verify: no progress line on a terminal\n"
         "\n\"kelvo-pack COMMAND --help\" describes a command; \"kelvo-pack --version\" prints\n"
         "the version. Exit status: 0 success, 1 error, 2 usage error.\n";
}

std::string CommandHelp(const std::string& name) {
  std::optional<CommandText> command = FindCommand(name);
  if (!command) return std::string();
  std::string summary = command->summary;
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  return std::string("usage: kelvo-pack ") + command->name + " " + command->synopsis + "\n" +
         summary + ".\n\n" + command->details;
}

std::optional<int> AnswerHelpOrVersion(const std::string& command,
                                       const std::vector<std::string>& args) {
  auto is_version = [](const std::string& arg) { return arg == "--version"; };
  if (IsHelp(command)) return Print(UsageText(), stdout, 0);
  if (is_version(command)) return Print(VersionLine(), stdout, 0);
  if (Contains(args, IsHelp)) {
    std::string help = CommandHelp(command);
    return help.empty() ? Print(UsageText(), stderr, 2) : Print(help, stdout, 0);
  }
  if (Contains(args, is_version)) return Print(VersionLine(), stdout, 0);
  return std::nullopt;
}

std::optional<WrapArguments> ParseWrapArguments(const std::vector<std::string>& args) {
  const std::string option = "--stub", option_equals = "--stub=";
  WrapArguments parsed;
  bool stub_given = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == option || args[i].compare(0, option_equals.size(), option_equals) == 0) {
      bool separate = args[i] == option;
      if (stub_given || (separate && i + 1 == args.size())) return std::nullopt;
      parsed.stub = separate ? args[++i] : args[i].substr(option_equals.size());
      stub_given = true;
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() == 3 && !stub_given) {
    parsed.stub = files[0];
    files.erase(files.begin());
  }
  if (files.size() != 2 || (stub_given && parsed.stub.empty())) return std::nullopt;
  parsed.installer = files[0];
  parsed.output = files[1];
  return parsed;
}

}  // namespace kelvo
