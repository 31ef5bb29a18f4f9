// kelvo-pack's command line: wrap's argument forms, where wrap looks for the
// stub installed with the tool, and the texts of --help and --version.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "tests/support/scratch_dir.h"
#include "tools/pack/stub_location.h"
#include "tools/pack/usage.h"

namespace kelvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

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
      {{}, std::nullopt},
      {{"setup.exe"}, std::nullopt},
      {{"a", "b", "c", "d"}, std::nullopt},
      {{"--stub", "s.exe", "a", "b", "c"}, std::nullopt},  // a stub named twice
      {{"--stub", "s.exe", "--stub", "t.exe", "a", "b"}, std::nullopt},
      {{"a", "b", "--stub"}, std::nullopt},  // no file after --stub
      {{"--stub=", "a", "b"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += " " + arg;
    std::optional<WrapArguments> parsed = ParseWrapArguments(c.args);
    ASSERT_EQ(parsed.has_value(), c.stub_installer_output.has_value()) << "wrap" << shown;
    if (!parsed) continue;
    EXPECT_EQ((std::vector<std::string>{parsed->stub, parsed->installer, parsed->output}),
              *c.stub_installer_output)
        << "wrap" << shown;
  }
}

TEST(StubLocationTest, InstalledPlaces) {
  EXPECT_EQ(LinuxStubPlaces({"/usr/bin/kelvo-pack", "", ""}),
            std::vector<std::string>{"/usr/share/kelvo/GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(LinuxStubPlaces({"/opt/kelvo/bin/kelvo-pack", "", ""}),
            std::vector<std::string>{"/opt/kelvo/share/kelvo/GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(LinuxStubPlaces({"/bin/kelvo-pack", "", ""}),
            std::vector<std::string>{"/share/kelvo/GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(WindowsStubPlaces("C:\\Program Files\\Kelvo\\kelvo-pack.exe"),
            std::vector<std::string>{"C:\\Program Files\\Kelvo\\GlintframeSetup-nopayload.exe"});
  EXPECT_EQ(WindowsStubPlaces("Z:\\tmp\\\xC5\x81ukasz\\kelvo-pack.exe"),
            std::vector<std::string>{"Z:\\tmp\\\xC5\x81ukasz\\GlintframeSetup-nopayload.exe"});
  EXPECT_TRUE(WindowsStubPlaces("").empty());
}

// The build tree's stub is for the tool in its build folder only: a copy of
// that tool elsewhere (installed by hand) looks only where it was installed.
TEST(StubLocationTest, BuildTreeStubOnlyForTheBuiltTool) {
  ScratchDir dir;
  WriteFileBytes(dir.Path("kelvo-pack"), "tool");
  WriteFileBytes(dir.Path("copy"), "tool");
  const std::string tree_stub = "/src/build/win32/GlintframeSetup-nopayload.exe";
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
  std::filesystem::create_directory(dir.Path("folder.exe"));
  EXPECT_EQ(FindStub({dir.Path("missing.exe"), dir.Path("folder.exe"), dir.Path("second.exe"),
                      dir.Path("third.exe")}),
            dir.Path("second.exe"));
  try {
    FindStub({dir.Path("missing.exe"), dir.Path("folder.exe")});
    FAIL() << "no stub found, yet no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "No stub (GlintframeSetup-nopayload.exe) was found; looked for \"" +
                                   dir.Path("missing.exe") + "\", \"" + dir.Path("folder.exe") +
                                   "\". Name one with --stub FILE.");
  }
  EXPECT_THROW(FindStub({}), Exception);
}

TEST(UsageTest, EveryCommandHasOneUsageLineAndItsHelp) {
  std::string usage = UsageText();
  for (const char* command : {"pack", "list", "unpack", "md5", "wrap", "verify"}) {
    std::string line_start = std::string("\n  ") + command + " ";
    EXPECT_NE(usage.find(line_start), std::string::npos) << command;
    std::string help = CommandHelp(command);
    EXPECT_EQ(help.rfind(std::string("usage: kelvo-pack ") + command + " ", 0), 0u) << help;
  }
  EXPECT_EQ(CommandHelp("bogus"), "");
  for (size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
}

TEST(UsageTest, VersionIsOneLine) {
  std::string version = VersionLine();
  EXPECT_EQ(version.rfind("kelvo-pack ", 0), 0u);
  EXPECT_EQ(version.find('\n'), version.size() - 1);
}

}  // namespace
}  // namespace kelvo
