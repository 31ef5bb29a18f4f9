// kelvo-pack's command line: the options each command takes and the usage
// errors, wrap's argument forms, where wrap looks for the stub installed
// with the tool, and the texts of --help, --version and the manual page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "tests/support/scratch_dir.h"
#include "tools/pack/stub_location.h"
#include "tools/pack/tool_options.h"
#include "tools/pack/usage.h"

namespace kelvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

// wrap's arguments as Run reads them: options first, then the operands.
WrapArguments ReadWrapArguments(std::vector<std::string> args) {
  // Takes the options out of `args` in place, so it must run before ParseWrapArguments, which then
  // sees operands only. `args` is passed by value, which leaves the caller's table row as it was
  // for the failure messages.
  ToolOptions options = TakeToolOptions("wrap", args);
  return ParseWrapArguments(args, options);
}

// Two operands are the installer and the output, and the stub stays empty; with three, the first
// is the stub. --stub may stand before, between or after the operands, but together with three
// operands it is a usage error. After "--" even "-x.exe" is an operand, and the value after --stub
// may itself begin with a dash.
TEST(WrapArgumentsTest, Forms) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> stub_installer_output;  // nullopt: usage error
  } cases[] = {
      {{"setup.exe", "out.exe"}, {{"", "setup.exe", "out.exe"}}},
      {{"stub.exe", "setup.exe", "out.exe"}, {{"stub.exe", "setup.exe", "out.exe"}}},
      {{"--stub", "s.exe", "setup.exe", "out.exe"}, {{"s.exe", "setup.exe", "out.exe"}}},
      {{"setup.exe", "out.exe", "--stub", "s.exe"}, {{"s.exe", "setup.exe", "out.exe"}}},
      {{"setup.exe", "--stub=s.exe", "out.exe"}, {{"s.exe", "setup.exe", "out.exe"}}},
      {{"--stub", "-s.exe", "--", "-x.exe", "-"}, {{"-s.exe", "-x.exe", "-"}}},
      {{}, std::nullopt},
      {{"setup.exe"}, std::nullopt},
      {{"a", "b", "c", "d"}, std::nullopt},
      {{"--stub", "s.exe", "a", "b", "c"}, std::nullopt},  // a stub named twice
      {{"--stub", "s.exe", "--stub", "t.exe", "a", "b"}, std::nullopt},
      {{"a", "b", "--stub"}, std::nullopt},  // no file after --stub
      {{"--stub=", "a", "b"}, std::nullopt},
      {{"-x", "a", "b"}, std::nullopt},  // an unknown option is no file
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    if (!c.stub_installer_output) {
      EXPECT_THROW(ReadWrapArguments(c.args), UsageError) << "wrap" << shown;
      continue;
    }
    WrapArguments parsed = ReadWrapArguments(c.args);
    // Compared as one list, so that a mismatch prints all three names at once.
    EXPECT_EQ((std::vector<std::string>{parsed.stub, parsed.installer, parsed.output}),
              *c.stub_installer_output)
        << "wrap" << shown;
  }
}

// What each command takes and what it refuses, and the one line that says
// why: a wrong option is never taken for a file.
TEST(ToolOptionsTest, EachCommandTakesItsOwn) {
  // A row either is taken, with `operands` being what is left of `args`, or is refused with
  // exactly `error`. The messages are compared whole, so rewording one in the tool means changing
  // its row here.
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> operands;  // when taken
    std::string error;                  // non-empty: the usage error's message
  } cases[] = {
      {"verify", {"--ca", "roots.pem", "s.exe"}, {"s.exe"}, ""},
      {"verify", {"s.exe", "--ca=roots.pem", "--strict", "--quiet"}, {"s.exe"}, ""},
      {"pack",
       {"o.dat", "--", "-x", "--quiet", "-j", "2"},
       {"o.dat", "-x", "--quiet", "-j", "2"},
       ""},
      {"md5", {"-"}, {"-"}, ""},  // "-" alone is a file name, not an option
      {"wrap", {"-x", "a.exe", "o.exe"}, {}, "wrap: unknown option -x"},
      {"pack", {"--frob", "o.dat", "a"}, {}, "pack: unknown option --frob"},
      {"unpack", {"-j", "2", "c.dat", "d"}, {}, "unpack: -j is an option of pack and wrap only"},
      {"list",
       {"--quiet", "c.dat"},
       {},
       "list: --quiet is an option of pack, unpack, wrap and verify only"},
      {"wrap", {"--ca", "r.pem", "a", "b"}, {}, "wrap: --ca is an option of verify only"},
      {"pack", {"--strict", "o", "a"}, {}, "pack: --strict is an option of verify only"},
      {"verify", {"s.exe", "--ca"}, {}, "verify: missing FILE after --ca"},
      {"verify", {"--ca=", "s.exe"}, {}, "verify: missing FILE after --ca="},
      {"verify", {"--ca", "a", "--ca", "b", "s.exe"}, {}, "verify: --ca is given twice"},
      {"verify", {"--strict=yes", "s.exe"}, {}, "verify: --strict takes no value: --strict=yes"},
      {"pack",
       {"-j", "0", "o", "a"},
       {},
       "pack: -j 0: the number of threads is a whole number from 1 to 256"},
      {"wrap",
       {"--jobs=x", "a", "b"},
       {},
       "wrap: --jobs=x: the number of threads is a whole number from 1 to 256"},
      {"pack", {"o", "a", "-j"}, {}, "pack: missing N after -j"},
  };
  // Not const: TakeToolOptions strips the options from c.args itself, and what remains is compared
  // with the operands. `shown` is therefore built first, while the full command line is still
  // there.
  for (Case& c : cases) {
    std::string shown = c.command;
    for (const std::string& arg : c.args) shown += " " + arg;
    try {
      ToolOptions options = TakeToolOptions(c.command, c.args);
      // Reached only when nothing was thrown, so a row that expects an error fails here on its
      // non-empty message.
      EXPECT_EQ(c.error, "") << shown << ": taken";
      EXPECT_EQ(c.args, c.operands) << shown;
      if (c.command == "verify") {
        // The expected values are read off the command line shown: both verify rows that are taken
        // name roots.pem, one as "--ca roots.pem" and one as "--ca=roots.pem". Another taken
        // verify row with --ca must use that file name too.
        EXPECT_EQ(options.ca_file, shown.find("--ca") != std::string::npos ? "roots.pem" : "")
            << shown;
        EXPECT_EQ(options.strict, shown.find("--strict") != std::string::npos) << shown;
      }
    } catch (const UsageError& error) {
      // A row that should have been taken has an empty `error`, so an unexpected refusal fails
      // here and prints its message.
      EXPECT_EQ(error.Message(), c.error) << shown;
      EXPECT_EQ(error.Command(), c.command) << shown;
    }
  }
}

// The error names the first operand that is missing or the first one too many: pack with nothing
// lacks OUTPUT, and with "o.dat" alone it lacks FILE. pack takes several files, so three after the
// output are still right.
TEST(ToolOptionsTest, OperandCounts) {
  struct Case {
    std::string command;
    std::vector<std::string> operands;
    std::string error;  // empty: the count is right
  } cases[] = {
      {"pack", {"o.dat", "a", "b", "c"}, ""},
      {"pack", {"o.dat"}, "pack: missing FILE"},
      {"pack", {}, "pack: missing OUTPUT"},
      {"list", {"c.dat", "x"}, "list: unexpected argument 'x'"},
      {"unpack", {"c.dat"}, "unpack: missing DIR"},
      {"unpack", {"c.dat", "d"}, ""},
      {"md5", {}, "md5: missing FILE"},
      {"verify", {"s.exe", "t.exe"}, "verify: unexpected argument 't.exe'"},
      {"wrap", {"a"}, "wrap: missing OUTPUT.exe"},
  };
  for (const Case& c : cases) {
    try {
      RequireOperands(c.command, c.operands);
      EXPECT_EQ(c.error, "") << c.command << ": accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.Message(), c.error);
    }
  }
  // The names the tool lists and the names it accepts must agree.
  for (const std::string& command : CommandNames()) EXPECT_NO_THROW(RequireCommand(command));
  try {
    RequireCommand("frob");
    FAIL() << "frob taken for a command";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.Message(), "unknown command 'frob'");
    // The rejected word appears in the message only; it is not handed on as the error's command.
    EXPECT_EQ(error.Command(), "");
  }
}

// On Linux the stub is sought in share/kelvo beside the tool's bin directory, so /opt/kelvo/bin
// leads to /opt/kelvo/share/kelvo; a tool in /bin gives /share, without a doubled slash. On
// Windows it lies next to the tool. The empty second and third fields mean that no build tree is
// known.
TEST(StubLocationTest, InstalledPlaces) {
  EXPECT_EQ(LinuxStubPlaces({"/usr/bin/kelvo-pack", "", ""}),
            std::vector<std::string>{"/usr/share/kelvo/GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(LinuxStubPlaces({"/opt/kelvo/bin/kelvo-pack", "", ""}),
            std::vector<std::string>{"/opt/kelvo/share/kelvo/GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(LinuxStubPlaces({"/bin/kelvo-pack", "", ""}),
            std::vector<std::string>{"/share/kelvo/GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(WindowsStubPlaces("C:\\Program Files\\Kelvo\\kelvo-pack.exe"),
            std::vector<std::string>{"C:\\Program Files\\Kelvo\\GlintframeSetup-nopayload.exe"});
  // The bytes C5 81 are one letter in UTF-8 and must come through unchanged. The \x81 escape ends
  // before the "u", which is no hex digit.
  EXPECT_EQ(WindowsStubPlaces("Z:\\tmp\\\xC5\x81ukasz\\kelvo-pack.exe"),
            std::vector<std::string>{"Z:\\tmp\\\xC5\x81ukasz\\GlintframeSetup-nopayload.exe"});
  EXPECT_TRUE(WindowsStubPlaces("").empty());
}

// The build tree's stub is for the tool in its build folder only: a copy of
// that tool elsewhere (installed by hand) looks only where it was installed.
TEST(StubLocationTest, BuildTreeStubOnlyForTheBuiltTool) {
  ScratchDir dir;
  // Both files hold the same bytes, so only where the tool lies can tell the built one from its
  // copy.
  WriteFileBytes(dir.Path("kelvo-pack"), "tool");
  WriteFileBytes(dir.Path("copy"), "tool");
  const std::string tree_stub = "/src/build/win32/GlintframeSetup-nopayload.exe";
  // The fields are the running tool, the tool as built and the build tree's stub. When the first
  // two agree, the tree's stub comes second, after the installed place.
  std::vector<std::string> built =
      LinuxStubPlaces({dir.Path("kelvo-pack"), dir.Path("kelvo-pack"), tree_stub});
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[1], tree_stub);
  EXPECT_EQ(LinuxStubPlaces({dir.Path("copy"), dir.Path("kelvo-pack"), tree_stub}).size(), 1u);
  EXPECT_EQ(LinuxStubPlaces({dir.Path("kelvo-pack"), "", ""}).size(), 1u);  // a release build
}

TEST(StubLocationTest, FindStubTakesTheFirstFileAndNamesEveryPlaceWhenNone) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("second.exe"), "MZ");
  WriteFileBytes(dir.Path("third.exe"), "MZ");
  // A directory that bears a stub's name must be passed over, not returned.
  std::filesystem::create_directory(dir.Path("folder.exe"));
  // third.exe exists too, so getting second.exe shows that the order of the list decides.
  EXPECT_EQ(FindStub({dir.Path("missing.exe"), dir.Path("folder.exe"), dir.Path("second.exe"),
                      dir.Path("third.exe")}),
            dir.Path("second.exe"));
  try {
    FindStub({dir.Path("missing.exe"), dir.Path("folder.exe")});
    FAIL() << "no stub found, yet no error";
  } catch (const Exception& error) {
    // The places are named in the order they were searched, the directory among them.
    EXPECT_EQ(error.Message(), "No stub (GlintframeSetup-nopayload.exe) was found; looked for \"" +
                                   dir.Path("missing.exe") + "\", \"" + dir.Path("folder.exe") +
                                   "\". Name one with --stub FILE.");
  }
  // With no places at all it still throws, rather than returning an empty path.
  EXPECT_THROW(FindStub({}), Exception);
}

TEST(UsageTest, EveryCommandHasOneUsageLineAndItsHelp) {
  std::string usage = UsageText();
  for (const char* command : {"pack", "list", "unpack", "md5", "wrap", "verify"}) {
    // The newline and two spaces in front keep "pack" from being found inside "unpack", and the
    // space after it keeps it from matching the start of a longer name.
    std::string line_start = std::string("\n  ") + command + " ";
    EXPECT_NE(usage.find(line_start), std::string::npos) << command;
    std::string help = CommandHelp(command);
    // rfind with position 0 can match only at the start, so this asks whether the help begins with
    // the usage line.
    EXPECT_EQ(help.rfind(std::string("usage: kelvo-pack ") + command + " ", 0), 0u) << help;
  }
  EXPECT_EQ(CommandHelp("bogus"), "");
  // The length leaves out the newline, so a line of exactly 80 characters passes. Only text that
  // ends in a newline is measured.
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
}

// The lines of `text` that start a usage line of a command's help.
std::vector<std::string> UsageLines(const std::string& help) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = help.substr(start, end - start);
    // Further forms are indented by seven spaces, the width of "usage: ". The first line of any
    // other shape ends the list, so a later mention of kelvo-pack in the help is not counted.
    if (line.rfind("usage: ", 0) != 0 && line.rfind("       kelvo-pack ", 0) != 0) break;
    lines.push_back(line);
  }
  return lines;
}

// Runs from the heading to the end of the help, or is empty without one. The heading's own newline
// is kept, so a search for "\n  -j" also finds an option on the first line below it.
std::string OptionsSection(const std::string& help) {
  size_t start = help.find("\noptions:\n");
  return start == std::string::npos ? std::string() : help.substr(start);
}

// Every option the tool reads is in the overview, and in the help of each
// command that takes it (in its usage lines too), and in no other's.
TEST(UsageTest, EveryOptionIsDescribedWhereItIsTaken) {
  std::string usage = UsageText();
  for (const ToolOption& option : ToolOptionList()) {
    // These pieces rebuild the text as the overview prints it: short name -j, name --jobs and
    // value N give "  -j N, --jobs N ", while an option with neither short name nor value gives
    // just its name between the spaces.
    std::string value = option.value.empty() ? "" : " " + option.value;
    std::string shortest = option.short_name.empty() ? option.name : option.short_name;
    std::string both = option.short_name.empty() ? "" : option.short_name + value + ", ";
    EXPECT_NE(usage.find("  " + both + option.name + value + " "), std::string::npos)
        << option.name;
    for (const std::string& command : CommandNames()) {
      std::string help = CommandHelp(command);
      bool taken = std::count(option.commands.begin(), option.commands.end(), command) > 0;
      bool described = OptionsSection(help).find("\n  " + shortest) != std::string::npos;
      // Equality checks both directions: an option missing from a command that takes it fails, and
      // so does one described for a command that does not.
      EXPECT_EQ(described, taken) << command << " " << option.name;
      // Every usage form of the command must show the option in brackets, as "[-j N]", but only if
      // it is marked for the synopsis; an option that is not so marked must be absent there.
      for (const std::string& line : UsageLines(help))
        EXPECT_EQ(line.find("[" + shortest + value + "]") != std::string::npos,
                  taken && option.in_synopsis)
            << line << ": " << option.name;
    }
  }
  for (const std::string& command : CommandNames()) {
    std::string options = OptionsSection(CommandHelp(command));
    // The spaces after "--" set the bare marker apart from the long options, which start with the
    // same two characters.
    for (const char* common : {"\n  -h, --help ", "\n  --version ", "\n  --  "})
      EXPECT_NE(options.find(common), std::string::npos) << command << ": " << common;
  }
  EXPECT_EQ(UsageLines(CommandHelp("wrap")).size(), 3u);  // with --stub, without, the stub first
}

TEST(UsageTest, EveryLineFitsEightyColumns) {
  std::vector<std::string> texts = {UsageText()};
  for (const std::string& command : CommandNames()) texts.push_back(CommandHelp(command));
  for (const std::string& text : texts)
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
}

// Whether `text` holds the roff option `word` on its own, not inside a
// longer one: "\-j" within "\-\-jobs", "\-\-ca" within "\-\-cache", as roff
// source writes them.
bool HasOption(const std::string& text, const std::string& word) {
  // Moves on by one character after a rejected hit, since a longer option may come before the real
  // one.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    size_t end = at + word.size();
    // In "\-\-jobs" the text "\-j" is found at the second backslash, but the character before it
    // is a dash, so it is only the tail of a longer option.
    bool starts = at == 0 || text[at - 1] != '-';
    // A letter, digit or dash after the word continues it, as the "c" does in "\-\-cache"; "=" or
    // a backslash ends it. The cast is needed because isalnum is undefined for negative char
    // values.
    bool ends = end == text.size() ||
                !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
    if (starts && ends) return true;
  }
  return false;
}

TEST(ManualPageTest, HasOptionMatchesWholeOptionsOnly) {
  EXPECT_TRUE(HasOption("[\\fB\\-j\\fR N]", "\\-j"));
  EXPECT_TRUE(HasOption(".B \\-\\-ca=\\fIFILE", "\\-\\-ca"));
  EXPECT_FALSE(HasOption("\\fB\\-\\-jobs\\fR", "\\-j"));
  EXPECT_FALSE(HasOption("\\-\\-cache", "\\-\\-ca"));
}

// The manual page (its roff source) names every option in its OPTIONS
// section, and each command's synopsis names the options it takes.
TEST(ManualPageTest, NamesEveryOption) {
  // Reads the template in the source tree, whose path the build passes in as KELVO_SOURCE_DIR.
  std::ifstream file(std::string(KELVO_SOURCE_DIR) + "/tools/pack/kelvo-pack.1.in");
  std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened also gives an empty page; stopping here avoids a failure for each
  // option.
  ASSERT_FALSE(page.empty());
  // The text from the heading up to the next .SH. The search for the end starts one character on,
  // so as not to find the same heading; for the last section it finds nothing, and substr stops at
  // the end of the page.
  auto section = [&](const std::string& title) {
    size_t start = page.find("\n.SH " + title + "\n");
    if (start == std::string::npos) return std::string();
    return page.substr(start, page.find("\n.SH ", start + 1) - start);
  };
  // Puts a backslash before each hyphen, so "--ca" becomes "\-\-ca". The step of 2 passes both the
  // new backslash and the hyphen; a smaller one would find the same hyphen again without end.
  auto roff = [](std::string text) {
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2)
      text.insert(at, "\\");
    return text;
  };
  std::string options = section("OPTIONS"), synopsis = section("SYNOPSIS");
  for (const ToolOption& option : ToolOptionList()) {
    EXPECT_TRUE(HasOption(options, roff(option.name))) << option.name;
    if (!option.short_name.empty()) {
      EXPECT_TRUE(HasOption(options, roff(option.short_name))) << option.short_name;
    }
    for (const std::string& command : option.commands) {
      size_t start = synopsis.find(".B kelvo-pack " + command + "\n");
      // Must stop the test here, because substr would throw on npos.
      ASSERT_NE(start, std::string::npos) << command;
      // A command's entry ends at the next .br; the last one, without a .br after it, runs to the
      // end of the synopsis.
      std::string lines = synopsis.substr(start, synopsis.find(".br", start) - start);
      const std::string& name = option.short_name.empty() ? option.name : option.short_name;
      EXPECT_TRUE(HasOption(lines, roff(name))) << command << " " << name;
    }
  }
  // The bare "--" is looked for as a whole .B line, since its characters also begin every long
  // option.
  for (const char* common : {"\\-\\-help", "\\-h", "\\-\\-version", "\n.B \\-\\-\n"})
    EXPECT_NE(options.find(common), std::string::npos) << common;
}

TEST(UsageTest, VersionIsOneLine) {
  std::string version = VersionLine();
  EXPECT_EQ(version.rfind("kelvo-pack ", 0), 0u);
  // The first newline is also the last character, which rules out both a second line and a missing
  // line end.
  EXPECT_EQ(version.find('\n'), version.size() - 1);
}

}  // namespace
}  // namespace kelvo
