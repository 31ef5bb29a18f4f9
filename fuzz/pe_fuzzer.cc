// Feeds arbitrary bytes to the PE reader as the container tool meets a
// file: `verify` on a setup program, `wrap` on a stub (headers, the checks
// before a rewrite, the resource tree, the setup program's marks). Each
// input is wrapped as `wrap` does it, around a small program as the
// installer, over an output that exists already. No wrap may leave a
// temporary behind, and a refusal must leave that output as it was;
// whatever is written must pass `verify` (its payload whole, checksum and
// signature sound), hold the stub's resources and the payload, and
// wrapping it again with the same installer must give the same bytes. Files live in a scratch
// directory; a copy that grows past a bound far above any honest result aborts, which saves the
// input.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "payload/payload.h"
#include "pe/pe_checksum.h"
#include "pe/pe_image.h"
#include "pe/pe_writer.h"
#include "pe/resource_tree.h"
#include "payload/container_writer.h"
#include "tools/pack/verify.h"
#include "tools/pack/wrap.h"
#include "product_names.h"
#include "tests/pe/pe_fixture.h"

namespace {

// Copies are at most the input, the payload and some alignment padding.
constexpr rlim_t kMaxFileBytes = 64 << 20;

struct Scratch {
  std::filesystem::path root;
  std::string stub, copy, again, installer, container;
};

// What the output holds before a wrap that may be refused.
constexpr char kEarlierOutput[] = "an earlier setup program";

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "pe_fuzzer: %s\n", what);
  std::abort();
}

void WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  Check(out.good(), "cannot write a scratch file");
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small installer (a program the setup program can start), and the
// container `wrap` packs of it.
const Scratch& TheScratch() {
  // Never destroyed, so that the clean-up at exit can still name it.
  static const Scratch& scratch = *[] {
    auto* made = new Scratch;
    Scratch& s = *made;
    s.root = std::filesystem::temp_directory_path() / ("kelvo-pe-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(s.root);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(TheScratch().root, ignored);
    });
    s.stub = (s.root / "stub.exe").string();
    s.copy = (s.root / "copy.exe").string();
    s.again = (s.root / "again.exe").string();
    s.container = (s.root / "install.dat").string();
    s.installer = (s.root / "installer.exe").string();
    std::string program = kelvo::testing::PeFixture().Build();
    WriteBytes(s.installer, program.data(), program.size());
    kelvo::PackContainer(s.container, {{s.installer, kelvo::kInstallerFileName}}, nullptr);
    // A file beyond the bound raises SIGXFSZ; abort so that the input is kept.
    rlimit limit{kMaxFileBytes, kMaxFileBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, [](int) { std::abort(); });
    return made;
  }();
  return scratch;
}

// Every resource with its bytes, in an order independent of the layout.
using Flat = std::vector<
    std::tuple<kelvo::ResourceId, kelvo::ResourceId, kelvo::ResourceId, uint32_t, std::string>>;
Flat Flatten(const kelvo::ResourceTree& tree) {
  Flat flat;
  for (const kelvo::ResourceType& type : tree.types)
    for (const kelvo::ResourceName& name : type.names)
      for (const kelvo::ResourceLanguage& language : name.languages)
        flat.emplace_back(type.type, name.name, language.language, language.data.code_page,
                          language.data.bytes.Load());
  std::stable_sort(flat.begin(), flat.end());
  return flat;
}

// The stub's resources with the container as the payload, as `wrap` puts it.
Flat ExpectedResources(const Scratch& s) {
  kelvo::File stub = kelvo::File::OpenDenyWrite(s.stub);
  kelvo::File container = kelvo::File::OpenDenyWrite(s.container);
  kelvo::ResourceTree tree = kelvo::ReadResourceTree(stub, kelvo::PeImage::Read(stub));
  auto size = static_cast<uint32_t>(container.Size());
  tree.Put(kelvo::ResourceId::CompiledName(kelvo::kPayloadResourceType),
           kelvo::ResourceId::CompiledName(kelvo::kPayloadResourceName), kelvo::kLanguageEnglishUS,
           {0, kelvo::ResourceBytes::InFile(container, 0, size)});
  return Flatten(tree);
}

void Wrap(const Scratch& s, const std::string& stub, const std::string& output) {
  kelvo::WrapInstaller(stub, s.installer, output, nullptr);
}

// No wrap, refused or not, leaves a temporary file behind.
void CheckNoTemporaries(const Scratch& s) {
  for (const auto& entry : std::filesystem::directory_iterator(s.root)) {
    std::string name = entry.path().filename().string();
    Check(name.find(".part") == std::string::npos && name.find(".container") == std::string::npos,
          "a wrap left a temporary file");
  }
}

// No roots: a fuzzed signature is judged against nothing the machine holds.
const kelvo::TrustAnchors& Anchors() {
  static const kelvo::TrustAnchors anchors{{}, false, "no roots", 0};
  return anchors;
}

void CheckNothingLost(const Scratch& s) {
  Check(ReadBytes(s.copy) == kEarlierOutput, "a refused wrap changed the existing output");
  CheckNoTemporaries(s);
}

void CheckCopy(const Scratch& s) {
  kelvo::VerifiedProgram verified = kelvo::VerifySetupProgram(s.copy, Anchors());
  Check(verified.payload_fault.empty(), "verify finds the copy's payload damaged");
  Check(verified.entries.size() == 1, "verify finds no single entry in the copy's payload");
  Check(verified.checksum_fault.empty(), "verify finds the copy's checksum wrong");
  Check(verified.signature.sound, "verify finds the copy's signature unsound");
  {
    kelvo::File copy = kelvo::File::OpenDenyWrite(s.copy);
    kelvo::PeImage image = kelvo::PeImage::Read(copy);
    kelvo::CheckResourcesReplaceable(image);
    Check(Flatten(kelvo::ReadResourceTree(copy, image)) == ExpectedResources(s),
          "the copy's resources are not the stub's with the payload");
    Check(kelvo::FilePeChecksum(copy, static_cast<int64_t>(image.ChecksumOffset())) ==
              image.Checksum(),
          "the copy's checksum does not match its bytes");
  }
  Wrap(s, s.copy, s.again);
  Check(ReadBytes(s.copy) == ReadBytes(s.again), "wrapping the copy again changed its bytes");
  CheckNoTemporaries(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& s = TheScratch();
  WriteBytes(s.stub, data, size);
  try {
    kelvo::VerifySetupProgram(s.stub, Anchors());
  } catch (const kelvo::Exception&) {
  }
  WriteBytes(s.copy, kEarlierOutput, sizeof kEarlierOutput - 1);
  try {
    Wrap(s, s.stub, s.copy);
  } catch (const kelvo::Exception&) {
    CheckNothingLost(s);
    return 0;  // refused with a message: what a hostile file should get
  }
  CheckNoTemporaries(s);
  try {
    CheckCopy(s);
  } catch (const kelvo::Exception& error) {
    std::fprintf(stderr, "pe_fuzzer: what wrap wrote does not pass verify: %s\n",
                 error.Message().c_str());
    std::abort();
  }
  return 0;
}
