/*
 * Refuses installers and stubs that cannot be used for a setup program, each time with an
 * Exception that says why. An installer is tested from its plainest evidence to its deepest: size,
 * first bytes, PE headers, then resources, and the first test that fails decides the message. The
 * later tests rest on the earlier ones, since resources are looked up only in an image whose
 * headers were read. A stub is judged by its resources alone.
 */
#include "tools/pack/program_check.h"

#include <cstring>
#include <optional>

#include "base/exception.h"
#include "payload/payload.h"
#include "pe/pe_image.h"
#include "product_names.h"
#include "setup/setup_marks.h"

namespace kelvo {
namespace {

// A list of characters, not a string literal, so sizeof is 2 and no terminating NUL is compared.
constexpr unsigned char kProgramMagic[] = {'M', 'Z'};
// What an .msi begins with: the signature of an OLE compound file.
constexpr unsigned char kCompoundFileMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The buffer fits the longest magic here, the 8 bytes of the compound file. A longer `count` or a
// read that fails counts as no match.
bool BeginsWith(ByteSource& source, const unsigned char* magic, size_t count) {
  unsigned char bytes[8];
  return count <= sizeof bytes && source.ReadAt(0, bytes, count) &&
         std::memcmp(bytes, magic, count) == 0;
}

// The subsystems Windows does not start as programs, for messages.
constexpr struct {
  uint16_t subsystem;
  const char* name;
} kSubsystemNames[] = {
    {1, "native (a driver or a system process)"},
    {5, "OS/2 console"},
    {7, "POSIX console"},
    {9, "Windows CE"},
    {10, "EFI application"},
    {11, "EFI boot service driver"},
    {12, "EFI runtime driver"},
    {13, "EFI ROM"},
    {14, "Xbox"},
    {16, "Windows boot application"},
};

// Subsystems 2 and 3 have no entry because CheckIsProgram lets them pass; a number without an
// entry, such as 6, gives "unknown".
std::string SubsystemName(uint16_t subsystem) {
  for (const auto& named : kSubsystemNames)
    if (named.subsystem == subsystem) return named.name;
  return "unknown";
}

// The PE reader's message, which begins with the quoted path of what it
// read, told of `subject` instead.
std::string Retold(const EBadImage& error, const std::string& path, const std::string& subject) {
  const std::string& message = error.Message();
  std::string quoted = "\"" + path + "\"";
  // With the path a.exe and the subject "The installer", the message "a.exe" (quoted) followed by
  // " is cut off" becomes "The installer is cut off". A message shorter than the quoted path
  // compares unequal, and is then kept whole after a colon.
  if (message.compare(0, quoted.size(), quoted) == 0)
    return subject + message.substr(quoted.size());
  return subject + ": " + message;
}

// A sample holds only the start of the resource directory. One that cannot
// be read there is not as wrap writes it (tables first), so it holds no
// payload of ours; Windows starts a program whatever its resources.
bool CarriesPayload(ProgramSample& installer, const PeImage& image) {
  if (!image.Directory(kResourceDirectory).Present()) return false;
  try {
    return HasResource(installer, image, ResourceId::CompiledName(kPayloadResourceType),
                       ResourceId::CompiledName(kPayloadResourceName));
  } catch (const EBadImage&) {
    return false;
  }
}

void CheckIsProgram(const PeImage& image, const std::string& subject) {
  if (!(image.Characteristics() & kExecutableImage))
    throw Exception(subject +
                    " is not a program: its PE header does not mark it as an executable image");
  // A DLL normally carries the executable image flag too, so passing the test above does not rule
  // one out.
  if (image.Characteristics() & kDllImage)
    throw Exception(subject + " is a DLL, not a program: Windows starts no DLL on its own");
  uint16_t subsystem = image.Subsystem();
  if (subsystem != kWindowsGuiSubsystem && subsystem != kWindowsConsoleSubsystem)
    throw Exception(subject + " is not a Windows program: its subsystem is " +
                    SubsystemName(subsystem) + " (" + std::to_string(subsystem) +
                    "), and Windows starts only Windows GUI (2) and console (3) programs");
}

}  // namespace

void CheckInstaller(ProgramSample& installer, const std::string& subject) {
  if (installer.Size() == 0) throw Exception(subject + " is empty: there is no program to start");
  // Tested before "MZ", which a compound file would fail as well, but with a message that does not
  // tell the user what to wrap instead.
  if (BeginsWith(installer, kCompoundFileMagic, sizeof kCompoundFileMagic))
    throw Exception(subject +
                    " is a Windows Installer package (.msi) or another OLE compound file, not a "
                    "program: the setup program starts its installer as a program. Wrap a "
                    "program that installs the package (a bootstrapper .exe) instead");
  if (!BeginsWith(installer, kProgramMagic, sizeof kProgramMagic))
    throw Exception(subject + " is not a Windows program: it does not begin with \"MZ\"");
  // Optional so that the image can be assigned inside the try block and used after it. The handler
  // throws, so the image is present from here on.
  std::optional<PeImage> image;
  try {
    image = PeImage::Read(installer);
  } catch (const EBadImage& error) {
    throw Exception(Retold(error, installer.Path(), subject));
  }
  CheckIsProgram(*image, subject);
  if (CarriesPayload(installer, *image))
    throw Exception(subject +
                    " is a setup program made by wrap (it carries a payload, resource \"" +
                    kPayloadResourceType + "\"/\"" + kPayloadResourceName +
                    "\"): started by the setup program around it, it would write " +
                    kContainerFileName + " and " + kInstallerFileName +
                    ", its own file, in the same folder. Wrap the installer it carries instead "
                    "(kelvo-pack unpack gives it)");
}

// One mark is enough to accept the stub. The ids of the marks not found are gathered on the way
// for the message, where 5 and 7 would read "5, 7".
void CheckSetupProgramMarks(const ResourceTree& resources, const std::string& stub_path) {
  std::string marks;
  for (const ResourceMark& mark : kSetupProgramMarks) {
    if (resources.Find(ResourceId::Number(mark.type), ResourceId::Number(mark.id))) return;
    marks += (marks.empty() ? "" : ", ") + std::to_string(mark.id);
  }
  throw Exception("\"" + stub_path +
                  "\" is not the setup program: it carries none of its marks (its button "
                  "pictures, resources " +
                  marks + " of type " + std::to_string(kRcDataResourceType) + "); give " +
                  kStubFileName + ", or a setup program made by wrap, as the stub");
}

}  // namespace kelvo
