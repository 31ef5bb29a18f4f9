/*
 * Holds the help texts and checks the operands against the same table, so what the help says and
 * what is accepted stay together. Commands describes each command; UsageText and CommandHelp lay
 * it out with the options from ToolOptionList, and OptionTable wraps the words.
 * AnswerHelpOrVersion deals with requests for help or the version before anything else is judged.
 * RequireCommand, RequireOperands and ParseWrapArguments raise UsageError for a command line that
 * does not fit.
 */
#include "tools/pack/usage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "product_names.h"
#include "tools/pack/console.h"

namespace kelvo {
namespace {

constexpr size_t kTextWidth = 79;  // a line of help and the newline fit 80 columns

// One command as help and checks see it. The length of `operands` is also the number required, so
// a name added there makes one more argument mandatory.
struct CommandText {
  const char* name;
  const char* synopsis;               // the arguments, as the usage summary shows them
  std::vector<std::string> operands;  // their names, for "missing ..."
  bool more_of_the_last;              // the last operand may repeat
  const char* summary;                // one line
  std::string details;
  // The arguments of each usage line of the help, after the options in
  // brackets; empty: the synopsis alone.
  std::vector<std::string> forms = {};
};

// Builds a new list on each call. Its order is the order in the usage summary and in CommandNames.
std::vector<CommandText> Commands() {
  return {
      {"pack",
       "OUTPUT FILE[=NAME]...",
       {"OUTPUT", "FILE"},
       true,
       "write a payload container",
       "Stores each FILE (a regular file) under its base name, or under NAME; an\n"
       "argument naming an existing file is a FILE, '=' and all. Entry names are\n"
       "file names: '\\' and '/', absolute and climbing names, names Windows reads\n"
       "as devices or streams, names that are one file on Windows (compared as\n"
       "Windows does: \"a.txt\" and \"A.TXT\", \"\u00C4.txt\" and \"\u00E4.txt\", not\n"
       "\"Stra\u00DFe\" and \"STRASSE\") and the setup program's own files are refused.\n"
       "OUTPUT is replaced only when the container is complete.\n"},
      {"list",
       "CONTAINER",
       {"CONTAINER"},
       false,
       "list a container's entries",
       "Decodes every entry and prints one line per entry: name, size and\n"
       "compressed size, separated by tabs; nothing unless the whole file is a\n"
       "container. CONTAINER may be a setup program (32- or 64-bit): its payload\n"
       "is then the container.\n"},
      {"unpack",
       "CONTAINER DIR",
       {"CONTAINER", "DIR"},
       false,
       "unpack all entries or none",
       "Writes each entry beside its name in DIR (made when missing) and puts all\n"
       "of them in place once the whole file decoded as a container; a bad\n"
       "container changes nothing in DIR. Links in DIR are never followed.\n"
       "CONTAINER may be a setup program (32- or 64-bit): its payload is then the\n"
       "container.\n"},
      {"md5",
       "FILE",
       {"FILE"},
       false,
       "print the setup window's MD5",
       "Prints FILE's MD5 as 32 lower-case hex digits, as the setup window shows\n"
       "the MD5 of its own file.\n"},
      {"wrap",
       "[--stub STUB.exe] INSTALLER.exe OUTPUT.exe",
       {"INSTALLER.exe", "OUTPUT.exe"},
       false,
       "write a setup program",
       "Writes OUTPUT.exe: a copy of the stub (the setup program without payload)\n"
       "whose payload holds INSTALLER.exe as \"" +
           std::string(kInstallerFileName) +
           "\".\n"
           "Without --stub it uses the stub installed with kelvo-pack: PREFIX/share/kelvo/\n"
           "for PREFIX/bin/kelvo-pack, beside kelvo-pack.exe on Windows.\n"
           "The older form with three files names the stub first.\n"
           "A signed stub is refused: sign after wrapping.\n",
       {"INSTALLER.exe OUTPUT.exe", "--stub STUB.exe INSTALLER.exe OUTPUT.exe",
        "STUB.exe INSTALLER.exe OUTPUT.exe"}},
      {"verify",
       "SETUP.exe",
       {"SETUP.exe"},
       false,
       "check a setup program",
       "Decodes the payload of SETUP.exe as the setup program would, checks its\n"
       "Authenticode signature and then its PE checksum, prints lines about the\n"
       "signature, lists the entries as list does and prints the file's MD5.\n"
       "Writes nothing; names the entry and offset of any damage.\n"
       "The first signature line is \"signature: none\", \"signature: present, digest\n"
       "matches (SHA-256), signed by SUBJECT\", or \"..., digest does not match the\n"
       "file\" (changed after signing) or \"..., signature does not verify\";\n"
       "nested signatures get lines of their own. Lines on the timestamp, the\n"
       "signer's certificate (valid then, for code signing; SHA-1 alone is warned\n"
       "of) and its chain to a trusted root follow, judged by the platform's chain\n"
       "engine (Windows' own; OpenSSL's elsewhere).\n"
       "Exit status 1 for any fault of integrity. A finding on trust is a warning\n"
       "(exit status 0) unless --strict makes it a failure; --strict also fails an\n"
       "unsigned program. The trusted roots are the system's (those Windows\n"
       "trusts; the system's CA bundle elsewhere), or those of --ca FILE alone.\n"},
  };
}

std::optional<CommandText> FindCommand(const std::string& name) {
  for (const CommandText& command : Commands())
    if (name == command.name) return command;
  return std::nullopt;
}

bool Takes(const ToolOption& option, const std::string& command) {
  return std::find(option.commands.begin(), option.commands.end(), command) !=
         option.commands.end();
}

// "-j N, --jobs N", "--quiet".
std::string OptionLabel(const ToolOption& option) {
  std::string value = option.value.empty() ? "" : " " + option.value;
  std::string label = option.name + value;
  return option.short_name.empty() ? label : option.short_name + value + ", " + label;
}

// "[-j N] [--quiet] " for the options of `command` its usage lines show.
std::string BracketedOptions(const std::string& command) {
  std::string text;
  for (const ToolOption& option : ToolOptionList()) {
    // --stub is skipped here because wrap's forms write it out themselves; otherwise its usage
    // lines would show it twice.
    if (!option.in_synopsis || !Takes(option, command)) continue;
    const std::string& name = option.short_name.empty() ? option.name : option.short_name;
    // The trailing space separates the options from the form that follows. A command without
    // options gets an empty text, and its usage line has no double space.
    text += "[" + name + (option.value.empty() ? "" : " " + option.value) + "] ";
  }
  return text;
}

struct OptionRow {
  std::string label;
  std::string help;
};

// The options every command takes, after a command's own.
std::vector<OptionRow> CommonOptionRows() {
  return {{"-h, --help", "print this help and exit"},
          {"--version", "print the version and exit"},
          {"--",
           "end the options: every argument after it is an operand, also one that "
           "starts with '-'"}};
}

// The rows as a table: each help beside its label, words wrapped so that no
// line is wider than kTextWidth.
std::string OptionTable(const std::vector<OptionRow>& rows) {
  // Just wide enough for the longest label: two spaces of indent, the 15 characters of "--stub
  // STUB.exe" and two spaces of gap make 19.
  constexpr size_t kHelpColumn = 19;
  std::string text;
  for (const OptionRow& row : rows) {
    std::string line = "  " + row.label;
    // Pads to the help column but leaves at least two spaces after a longer label, whose help then
    // starts further right.
    line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
    size_t start = 0;
    bool line_empty = true;
    while (start < row.help.size()) {
      size_t end = row.help.find(' ', start);
      if (end == std::string::npos) end = row.help.size();
      std::string word = row.help.substr(start, end - start);
      // The 1 is the space before the word: at 70 columns a word of 8 letters still fits (79), one
      // of 9 does not (80). The first word of a line is not moved, so a long one cannot leave a
      // blank line behind.
      if (!line_empty && line.size() + 1 + word.size() > kTextWidth) {
        text += line + "\n";
        line = std::string(kHelpColumn, ' ');
        line_empty = true;
      }
      line += (line_empty ? "" : " ") + word;
      line_empty = false;
      start = end + 1;
    }
    // Writes the last line of the row, which the loop leaves pending; a row without help still
    // shows its label.
    text += line + "\n";
  }
  return text;
}

// Passes the exit code through, so that a caller can print and return in one statement.
int Print(const std::string& text, std::FILE* stream, int exit_code) {
  WriteText(stream, text);
  return exit_code;
}

}  // namespace

std::string VersionLine() { return std::string("kelvo-pack ") + KELVO_VERSION + "\n"; }

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandText& command : Commands()) names.push_back(command.name);
  return names;
}

std::string UsageText() {
  std::string text = "usage: kelvo-pack COMMAND [OPTIONS] ARGUMENTS...\n\ncommands:\n";
  for (const CommandText& command : Commands()) {
    std::string line = std::string("  ") + command.name + " " + command.synopsis;
    // Column 51 is set by the longest entry, wrap: 49 characters with the indent, plus a gap of
    // two. A longer synopsis would push its own summary out of line with the rest.
    line.resize(std::max<size_t>(line.size() + 2, 51), ' ');
    text += line + command.summary + "\n";
  }
  std::vector<OptionRow> rows;
  for (const ToolOption& option : ToolOptionList()) {
    std::string commands;
    for (const std::string& command : option.commands)
      commands += (commands.empty() ? "" : ", ") + command;
    // The summary covers all commands, so each help text starts with those that take the option:
    // "pack, wrap: compress on N threads, ...".
    rows.push_back({OptionLabel(option), commands + ": " + option.help});
  }
  for (const OptionRow& row : CommonOptionRows()) rows.push_back(row);
  return text + "\noptions, after the command:\n" + OptionTable(rows) +
         "\n\"kelvo-pack COMMAND --help\" describes a command. Exit status: 0 success,\n"
         "1 error, 2 usage error.\n";
}

std::string CommandHelp(const std::string& name) {
  std::optional<CommandText> command = FindCommand(name);
  // An unknown name gives an empty text, no error; AnswerHelpOrVersion calls RequireCommand first
  // to avoid printing nothing.
  if (!command) return std::string();
  std::vector<std::string> forms = command->forms;
  // A command without forms of its own has a single usage line, made from its synopsis.
  if (forms.empty()) forms.push_back(command->synopsis);
  std::string text;
  // Further forms are indented by seven spaces, the width of "usage: ", so that they line up under
  // the first.
  for (const std::string& form : forms)
    text += std::string(text.empty() ? "usage: " : "       ") + "kelvo-pack " + name + " " +
            BracketedOptions(name) + form + "\n";
  std::string summary = command->summary;
  // The table keeps summaries in lower case for the command list; here one becomes a sentence. The
  // cast to unsigned char is needed because toupper is undefined for negative values.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  std::vector<OptionRow> rows;
  for (const ToolOption& option : ToolOptionList())
    if (Takes(option, name)) rows.push_back({OptionLabel(option), option.help});
  for (const OptionRow& row : CommonOptionRows()) rows.push_back(row);
  return text + summary + ".\n\n" + command->details + "\noptions:\n" + OptionTable(rows);
}

// Returns the exit code when the request was answered here, or nothing when the command should go
// ahead.
std::optional<int> AnswerHelpOrVersion(const std::string& command,
                                       const std::vector<std::string>& args) {
  auto is_help = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
  auto is_version = [](const std::string& arg) { return arg == "--version"; };
  // In the command's place, help means the general summary; after a command it means that
  // command's own help.
  if (is_help(command)) return Print(UsageText(), stdout, 0);
  if (is_version(command)) return Print(VersionLine(), stdout, 0);
  // What follows "--" is an operand, so a file called "--help" can still be named.
  auto options_end = std::find(args.begin(), args.end(), "--");
  // The arguments are searched before options are parsed, so help is shown even beside a wrong
  // option or where "--help" would be read as a value, as in "--ca --help". Help also wins over
  // --version.
  if (std::any_of(args.begin(), options_end, is_help)) {
    RequireCommand(command);
    return Print(CommandHelp(command), stdout, 0);
  }
  // The command is not checked here: an unknown one followed by --version still prints the
  // version.
  if (std::any_of(args.begin(), options_end, is_version)) return Print(VersionLine(), stdout, 0);
  return std::nullopt;
}

void RequireCommand(const std::string& command) {
  if (FindCommand(command)) return;
  // An option placed before the command gets a hint about the order; "-" alone is reported as an
  // unknown command. Both errors carry an empty command name, so the message has no prefix.
  if (command.size() > 1 && command[0] == '-')
    throw UsageError("", "unknown option " + command + " (options come after the command)");
  throw UsageError("", "unknown command '" + command + "'");
}

void RequireOperands(const std::string& name, const std::vector<std::string>& operands) {
  std::optional<CommandText> command = FindCommand(name);
  // RequireCommand searches the same table, so it is certain to raise here.
  if (!command) return RequireCommand(name);
  const std::vector<std::string>& names = command->operands;
  // The number given is the index of the first one missing: "pack out" has one operand, so
  // names[1] is reported, "missing FILE".
  if (operands.size() < names.size()) throw UsageError(name, "missing " + names[operands.size()]);
  // Names the first operand too many. For pack the last name may repeat, so there is no upper
  // limit.
  if (operands.size() > names.size() && !command->more_of_the_last)
    throw UsageError(name, "unexpected argument '" + operands[names.size()] + "'");
}

WrapArguments ParseWrapArguments(const std::vector<std::string>& operands,
                                 const ToolOptions& options) {
  std::vector<std::string> files = operands;
  WrapArguments parsed;
  parsed.stub = options.stub;
  // Checked before the stub is taken off. Three files are a valid form, so the fourth is the one
  // to name; RequireOperands, which expects two, would blame the third.
  if (files.size() > 3) throw UsageError("wrap", "unexpected argument '" + files[3] + "'");
  if (files.size() == 3) {
    // With three files the first is the stub, so a --stub as well would leave two candidates;
    // neither is preferred.
    if (!options.stub.empty())
      throw UsageError("wrap",
                       "the stub is named twice: --stub " + options.stub + " and " + files[0]);
    parsed.stub = files[0];
    // What remains is the installer and the output, as in the form with two files, and one check
    // serves both.
    files.erase(files.begin());
  }
  // Raises for fewer than two files, so the two accesses below are within range. A stub that was
  // not named stays empty in the result.
  RequireOperands("wrap", files);
  parsed.installer = files[0];
  parsed.output = files[1];
  return parsed;
}

}  // namespace kelvo
