// What wrap takes as the installer and the stub, and what verify accepts as
// a setup program's installer entry. Every installer the setup program
// could not start is refused with a message naming the file or the entry:
// the same verdict whether the program is read from its file (wrap) or
// from its entry as it decodes (verify). A refused wrap writes nothing and
// leaves an existing output as it was; verify writes nothing either.
#include "tools/pack/program_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "base/exception.h"
#include "base/system.h"
#include "payload/container_reader.h"
#include "product_names.h"
#include "setup/setup_marks.h"
#include "tests/pe/pe_test_support.h"
#include "tests/support/container_builder.h"
#include "tools/pack/verify.h"
#include "tools/pack/wrap.h"

namespace kelvo {
namespace {

// Unsigned images: no signature is judged against roots.
const TrustAnchors kNoRoots{{}, false, "no roots", 0};

using testing::ContainerBuilder;
using testing::FixtureResource;
using testing::ImageFiles;
using testing::kFixtureCharacteristics;
using testing::kFixtureSubsystem;
using testing::PeFixture;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::SetU16At;
using testing::U32At;
using testing::WriteFileBytes;

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

std::string Program(const std::function<void(PeFixture&)>& change = {}) {
  PeFixture fixture;
  if (change) change(fixture);
  return fixture.Build();
}

std::string WithU16(std::string bytes, size_t offset, uint16_t value) {
  SetU16At(bytes, offset, value);
  return bytes;
}

uint16_t Characteristics(const std::string& bytes) {
  return static_cast<uint16_t>(U32At(bytes, kFixtureCharacteristics));
}

// A program carrying a payload of `payload_bytes`: with one up to 64 KiB,
// laid out by the fixture after `code_bytes` of code; with a larger one,
// made as wrap makes a setup program.
std::string SetupProgram(ImageFiles& files, size_t payload_bytes, uint32_t code_bytes = 0x2f1) {
  if (payload_bytes <= (64 << 10))
    return Program([&](PeFixture& f) {
      f.code_bytes = code_bytes;
      f.resources.insert(f.resources.begin(),
                         {ResourceId::Name(u"DAT"), ResourceId::Name(u"MARLUNE"), 0x409, 0,
                          std::string(payload_bytes, 'p')});
    });
  ResourceBytes payload = files.InFile(testing::RandomBytes(payload_bytes, 7));
  return files.Rewrite(files.Save(Program([](PeFixture& f) { f.WithSetupProgramMarks(); })),
                       [&](ResourceTree& tree) { testing::PutPayload(tree, payload); });
}

struct InstallerCase {
  const char* label;
  std::function<std::string(ImageFiles&)> make;
  const char* fault;  // a part of the message; null: accepted
};

const InstallerCase kInstallerCases[] = {
    {"a Windows GUI program", [](ImageFiles&) { return Program(); }, nullptr},
    {"a console program", [](ImageFiles&) { return WithU16(Program(), kFixtureSubsystem, 3); },
     nullptr},
    {"a 64-bit program",
     [](ImageFiles&) { return Program([](PeFixture& f) { f.pe32_plus = true; }); }, nullptr},
    {"a program followed by 3 MiB of its own data, as many installers are",
     [](ImageFiles&) { return Program() + testing::RandomBytes(3 << 20, 1); }, nullptr},
    {"the setup program's stub (no payload in it)",
     [](ImageFiles&) { return Program([](PeFixture& f) { f.WithSetupProgramMarks(); }); }, nullptr},
    {"an empty file", [](ImageFiles&) { return std::string(); },
     " is empty: there is no program to start"},
    {"a text file", [](ImageFiles&) { return std::string("setup notes\n"); },
     " is not a Windows program: it does not begin with \"MZ\""},
    {"an .msi",
     [](ImageFiles&) { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "package"; },
     " is a Windows Installer package (.msi) or another OLE compound file, not a program"},
    {"a DOS program",
     [](ImageFiles&) {
       std::string bytes = Program();
       testing::SetU32At(bytes, 0x3c, 0x200);
       return bytes;
     },
     " is not a PE file (no PE signature at offset 0x200)"},
    {"a program cut inside its headers", [](ImageFiles&) { return Program().substr(0, 0x100); },
     " is truncated: its PE headers end early"},
    {"a program cut inside a section", [](ImageFiles&) { return Program().substr(0, 0x500); },
     " is truncated: the data of section \".text\""},
    {"a DLL",
     [](ImageFiles&) {
       std::string bytes = Program();
       return WithU16(bytes, kFixtureCharacteristics, Characteristics(bytes) | 0x2000);
     },
     " is a DLL, not a program"},
    {"an image not marked executable",
     [](ImageFiles&) {
       std::string bytes = Program();
       return WithU16(bytes, kFixtureCharacteristics, Characteristics(bytes) & ~0x0002);
     },
     " is not a program: its PE header does not mark it as an executable image"},
    {"a driver", [](ImageFiles&) { return WithU16(Program(), kFixtureSubsystem, 1); },
     " is not a Windows program: its subsystem is native (a driver or a system process) (1)"},
    {"an EFI application", [](ImageFiles&) { return WithU16(Program(), kFixtureSubsystem, 10); },
     " is not a Windows program: its subsystem is EFI application (10)"},
    {"a setup program", [](ImageFiles& files) { return SetupProgram(files, 4); },
     " is a setup program made by wrap (it carries a payload, resource \"dat\"/\"Marlune\")"},
    {"a setup program with a payload of 3 MiB",
     [](ImageFiles& files) { return SetupProgram(files, 3 << 20); },
     " is a setup program made by wrap"},
    {"a setup program whose resources follow 3 MiB of code",
     [](ImageFiles& files) { return SetupProgram(files, 4, 3 << 20); },
     " is a setup program made by wrap"},
    // Headers (0x400 bytes), code and 0x200 bytes of data put the resource
    // directory's root 8 KiB before the first MiB ends; the payload's 16 KiB
    // after it (the fixture puts the data before the tables) put its tables
    // after that: read once, the root has passed when the headers are whole.
    {"a setup program whose resource directory straddles the end of its first MiB",
     [](ImageFiles& files) { return SetupProgram(files, 16 << 10, 0xfda00); },
     " is a setup program made by wrap"},
};

std::string Subject(const std::string& path) { return "The installer \"" + path + "\""; }

// The message CheckInstaller raises; empty when it accepts the program.
std::string Verdict(ProgramSample& sample) {
  try {
    CheckInstaller(sample, Subject(sample.Path()));
    return {};
  } catch (const Exception& error) {
    return error.Message();
  }
}

// As wrap reads the installer: from its file.
std::string VerdictOfFile(const std::string& path) {
  File file = File::OpenRegular(path);
  ProgramSample sample = ProgramSample::OfFile(file);
  return Verdict(sample);
}

// As verify reads the installer entry: in the pieces it decodes to, once.
std::string VerdictOfPieces(const std::string& path, const std::string& bytes) {
  ProgramSample sample(path, static_cast<int64_t>(bytes.size()));
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at < bytes.size(); at += kOutputPieceSize)
    sample.Offer(static_cast<int64_t>(at), data + at,
                 std::min(kOutputPieceSize, bytes.size() - at));
  return Verdict(sample);
}

TEST(InstallerCheckTest, RefusesWhatTheSetupProgramCouldNotStartAlikeFromFileAndEntry) {
  for (const InstallerCase& c : kInstallerCases) {
    SCOPED_TRACE(c.label);
    ImageFiles files;
    std::string bytes = c.make(files);
    std::string path = files.Save(bytes);
    std::string verdict = VerdictOfFile(path);
    EXPECT_EQ(VerdictOfPieces(path, bytes), verdict);
    if (!c.fault) {
      EXPECT_EQ(verdict, "");
      continue;
    }
    EXPECT_PRED2(StartsWith, verdict, Subject(path) + c.fault);
  }
}

// Every subsystem value the PE format knows, and some beyond: Windows starts
// GUI (2) and console (3) programs only.
TEST(InstallerCheckTest, AcceptsOnlyTheWindowsGuiAndConsoleSubsystems) {
  ImageFiles files;
  for (uint16_t subsystem :
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xffff}) {
    SCOPED_TRACE(subsystem);
    std::string verdict =
        VerdictOfFile(files.Save(WithU16(Program(), kFixtureSubsystem, subsystem)));
    if (subsystem == 2 || subsystem == 3) {
      EXPECT_EQ(verdict, "");
    } else {
      EXPECT_NE(verdict.find(" is not a Windows program: its subsystem is "), std::string::npos)
          << verdict;
    }
  }
}

// A program's size, and the bytes its sample takes of it.
TEST(InstallerCheckTest, ReadsTheHeadersAndTheStartOfTheResourceDirectoryOnly) {
  ImageFiles files;
  std::string path = files.Save(SetupProgram(files, 5 << 20));
  File file = File::OpenRegular(path);
  ProgramSample sample(path, file.Size());
  size_t taken = 0;
  std::vector<unsigned char> buffer;
  for (auto wanted = sample.NextWanted(); wanted.count > 0; wanted = sample.NextWanted()) {
    buffer.resize(wanted.count);
    ASSERT_TRUE(ReadAt(file, wanted.offset, buffer.data(), buffer.size()));
    sample.Offer(wanted.offset, buffer.data(), buffer.size());
    taken += wanted.count;
  }
  EXPECT_LE(taken, kMaxHeadersSize + kSampledDirectoryBytes);
  EXPECT_NE(Verdict(sample).find("is a setup program made by wrap"), std::string::npos);
}

TEST(StubCheckTest, TakesOnlyAProgramThatCarriesASetupProgramMark) {
  const ResourceMark first = kSetupProgramMarks[0];
  struct Case {
    const char* label;
    std::function<void(PeFixture&)> change;
    bool taken;
  } cases[] = {
      {"the setup program", [](PeFixture& f) { f.WithSetupProgramMarks(); }, true},
      {"one mark of them",
       [&](PeFixture& f) {
         f.resources.push_back(
             {ResourceId::Number(first.type), ResourceId::Number(first.id), 0x409, 0, "x"});
       },
       true},
      {"another program", [](PeFixture&) {}, false},
      {"a mark's id under another type",
       [&](PeFixture& f) {
         f.resources.push_back(
             {ResourceId::Number(16), ResourceId::Number(first.id), 0x409, 0, "x"});
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PeFixture fixture;
    c.change(fixture);
    std::stable_sort(fixture.resources.begin(), fixture.resources.end(),
                     [](const FixtureResource& a, const FixtureResource& b) {
                       return a.type < b.type || (a.type == b.type && a.name < b.name);
                     });
    ImageFiles files;
    std::string path = files.Save(fixture.Build());
    File file = File::OpenRegular(path);
    ResourceTree tree = ReadResourceTree(file, PeImage::Read(file));
    try {
      CheckSetupProgramMarks(tree, path);
      EXPECT_TRUE(c.taken);
    } catch (const Exception& error) {
      EXPECT_FALSE(c.taken);
      EXPECT_PRED2(StartsWith, error.Message(),
                   "\"" + path + "\" is not the setup program: it carries none of its marks");
    }
  }
}

// The real stub as the Windows build makes it carries every mark; built
// elsewhere, there is none to read.
TEST(StubCheckTest, TheBuiltStubCarriesEveryMark) {
  std::string stub = std::string(KELVO_STUB_DIR) + "/" + kStubFileName;
  if (!std::filesystem::exists(stub)) GTEST_SKIP() << stub << " is not built";
  File file = File::OpenRegular(stub);
  ResourceTree tree = ReadResourceTree(file, PeImage::Read(file));
  for (const ResourceMark& mark : kSetupProgramMarks)
    EXPECT_NE(tree.Find(ResourceId::Number(mark.type), ResourceId::Number(mark.id)), nullptr)
        << mark.id;
}

// --- the commands --------------------------------------------------------

class WrapTest : public ::testing::Test {
 protected:
  std::string Save(const std::string& name, const std::string& bytes) {
    std::string path = dir_.Path(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  std::string Stub() {
    return Save("stub.exe", Program([](PeFixture& f) { f.WithSetupProgramMarks(); }));
  }
  // Wraps and returns the message of the refusal, empty when it wrapped.
  std::string Wrap(const std::string& stub, const std::string& installer,
                   const std::string& output) {
    try {
      WrapInstaller(stub, installer, output, nullptr);
      return {};
    } catch (const Exception& error) {
      return error.Message();
    }
  }
  ScratchDir dir_;
};

TEST_F(WrapTest, RefusesEachFaultyInstallerLeavingTheOutputAsItWas) {
  std::string stub = Stub();
  for (const InstallerCase& c : kInstallerCases) {
    if (!c.fault) continue;
    SCOPED_TRACE(c.label);
    ImageFiles files;
    std::string installer = Save("installer.exe", c.make(files));
    std::string existing = Save("existing.exe", "an earlier setup program");
    std::vector<std::string> before = dir_.Names();
    EXPECT_PRED2(StartsWith, Wrap(stub, installer, existing), Subject(installer) + c.fault);
    EXPECT_EQ(ReadFileBytes(existing), "an earlier setup program");
    std::string fresh = dir_.Path("fresh.exe");
    EXPECT_NE(Wrap(stub, installer, fresh), "");
    EXPECT_EQ(dir_.Names(), before) << "no output, no temporary";
  }
}

TEST_F(WrapTest, RefusesAStubThatIsAnotherProgram) {
  std::string other = Save("other.exe", Program());
  std::string installer = Save("installer.exe", Program());
  std::string existing = Save("existing.exe", "an earlier setup program");
  std::vector<std::string> before = dir_.Names();
  EXPECT_PRED2(StartsWith, Wrap(other, installer, existing),
               "\"" + other + "\" is not the setup program");
  EXPECT_EQ(ReadFileBytes(existing), "an earlier setup program");
  EXPECT_EQ(dir_.Names(), before);
}

TEST_F(WrapTest, WrapsEachGoodInstallerIntoAProgramVerifyAccepts) {
  std::string stub = Stub();
  for (const InstallerCase& c : kInstallerCases) {
    if (c.fault) continue;
    SCOPED_TRACE(c.label);
    ImageFiles files;
    std::string bytes = c.make(files);
    std::string output = dir_.Path("setup.exe");
    ASSERT_EQ(Wrap(stub, Save("installer.exe", bytes), output), "");
    VerifiedProgram verified = VerifySetupProgram(output, kNoRoots);
    ASSERT_EQ(verified.payload_fault, "");
    ASSERT_EQ(verified.entries.size(), 1u);
    EXPECT_EQ(verified.entries[0].size, static_cast<int32_t>(bytes.size()));
  }
}

// A setup program around a container made elsewhere: wrap would refuse to
// make most of these.
class VerifyTest : public WrapTest {
 protected:
  std::string SetupAround(const ContainerBuilder& container) {
    ImageFiles files;
    ResourceBytes payload = files.InFile(container.Bytes());
    return Save("setup.exe", files.Rewrite(Stub(), [&](ResourceTree& tree) {
      testing::PutPayload(tree, payload);
    }));
  }
  // Verifies and returns the message of the failure, empty when it passed;
  // verify writes nothing.
  std::string Verify(const std::string& setup) {
    std::vector<std::string> before = dir_.Names();
    std::string message;
    try {
      message = VerifySetupProgram(setup, kNoRoots).payload_fault;
    } catch (const Exception& error) {
      message = error.Message();
    }
    EXPECT_EQ(dir_.Names(), before);
    return message;
  }
};

TEST_F(VerifyTest, TellsEachFaultOfTheInstallerEntryNamingIt) {
  for (const InstallerCase& c : kInstallerCases) {
    SCOPED_TRACE(c.label);
    ImageFiles files;
    std::string setup = SetupAround(ContainerBuilder()
                                        .Entry("readme.txt", "read me")
                                        .Entry(kInstallerFileName, c.make(files), 1));
    std::string message = Verify(setup);
    if (!c.fault) {
      EXPECT_EQ(message, "");
      continue;
    }
    std::string subject =
        "\"" + FullPathName(setup) + "\": its installer entry \"" + kInstallerFileName + "\"";
    EXPECT_PRED2(StartsWith, message, subject + c.fault);
  }
}

// The setup program starts the file of the installer's name that is left
// on disk: of two entries that are one file on Windows, the later one.
TEST_F(VerifyTest, ChecksTheInstallerEntryUnpackedLast) {
  std::string lower = kInstallerFileName;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  ASSERT_NE(lower, kInstallerFileName);
  std::string good =
      SetupAround(ContainerBuilder().Entry(kInstallerFileName, "text").Entry(lower, Program()));
  EXPECT_EQ(Verify(good), "");
  std::string bad =
      SetupAround(ContainerBuilder().Entry(kInstallerFileName, Program()).Entry(lower, "text"));
  EXPECT_NE(Verify(bad).find("its installer entry \"" + lower + "\" is not a Windows program"),
            std::string::npos);
  std::string none = SetupAround(ContainerBuilder().Entry("readme.txt", "text"));
  EXPECT_EQ(Verify(none), "") << "no installer entry: nothing to check";
}

}  // namespace
}  // namespace kelvo
