// Feeds arbitrary bytes to the PE reader as the container tool meets a
// file: `verify` on a setup program, `wrap` on a stub (headers, the checks
// before a rewrite, the resource tree). Where wrapping is possible, a copy
// with a payload is written; it must read back with the resources written,
// pass `verify`, and wrapping it again with the same payload must give the
// same bytes. Files live in a scratch directory; a copy that grows past a
// bound far above any honest result aborts, which saves the input.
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
#include "product_names.h"

namespace {

// Copies are at most the input, the payload and some alignment padding.
constexpr rlim_t kMaxFileBytes = 64 << 20;

struct Scratch {
  std::filesystem::path root;
  std::string stub, copy, again, container;
};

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

// A container as `wrap` packs it: one small installer.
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
    std::string installer = (s.root / "installer.exe").string();
    std::string program = "MZ installer";
    for (int i = 0; i < 200; ++i) program += std::to_string(i * i);
    WriteBytes(installer, program.data(), program.size());
    kelvo::PackContainer(s.container, {{installer, kelvo::kInstallerFileName}}, nullptr);
    // A file beyond the bound raises SIGXFSZ; abort so that the input is kept.
    rlimit limit{kMaxFileBytes, kMaxFileBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, [](int) { std::abort(); });
    return made;
  }();
  return scratch;
}

kelvo::ResourceTree WithPayload(kelvo::ResourceTree tree, kelvo::File& container) {
  tree.Put(kelvo::ResourceId::CompiledName(kelvo::kPayloadResourceType),
           kelvo::ResourceId::CompiledName(kelvo::kPayloadResourceName), kelvo::kLanguageEnglishUS,
           {0, kelvo::ResourceBytes::InFile(container, 0, static_cast<uint32_t>(container.Size()))});
  return tree;
}

// Every resource with its bytes, in an order independent of the layout.
using Flat = std::vector<std::tuple<kelvo::ResourceId, kelvo::ResourceId, kelvo::ResourceId,
                                    uint32_t, std::string>>;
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

// Writes `source` with the payload into `output`; returns the tree written.
kelvo::ResourceTree Wrap(const std::string& source, const std::string& output,
                         kelvo::File& container) {
  kelvo::File stub = kelvo::File::OpenDenyWrite(source);
  kelvo::PeImage image = kelvo::PeImage::Read(stub);
  kelvo::CheckResourcesReplaceable(image);
  kelvo::ResourceTree tree = WithPayload(kelvo::ReadResourceTree(stub, image), container);
  kelvo::File out = kelvo::File::Create(output);
  kelvo::WriteWithResources(stub, image, tree, out);
  for (auto& type : tree.types)  // the stub closes here: keep the bytes
    for (auto& name : type.names)
      for (auto& language : name.languages)
        language.data.bytes = kelvo::ResourceBytes::Held(language.data.bytes.Load());
  return tree;
}

void CheckCopy(const Scratch& s, const kelvo::ResourceTree& written, kelvo::File& container) {
  {
    kelvo::File copy = kelvo::File::OpenDenyWrite(s.copy);
    kelvo::PeImage image = kelvo::PeImage::Read(copy);
    kelvo::CheckResourcesReplaceable(image);
    Check(Flatten(kelvo::ReadResourceTree(copy, image)) == Flatten(written),
          "the copy's resources differ from those written");
    Check(kelvo::FilePeChecksum(copy, static_cast<int64_t>(image.ChecksumOffset())) ==
              image.Checksum(),
          "the copy's checksum does not match its bytes");
  }
  Check(kelvo::VerifySetupProgram(s.copy).entries.size() == 1, "the copy's payload lost its entry");
  Wrap(s.copy, s.again, container);
  Check(ReadBytes(s.copy) == ReadBytes(s.again), "wrapping the copy again changed its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& s = TheScratch();
  WriteBytes(s.stub, data, size);
  try {
    kelvo::VerifySetupProgram(s.stub);
  } catch (const kelvo::Exception&) {
  }
  kelvo::File container = kelvo::File::OpenDenyWrite(s.container);
  kelvo::ResourceTree written;
  try {
    written = Wrap(s.stub, s.copy, container);
  } catch (const kelvo::Exception&) {
    return 0;  // refused with a message: what a hostile file should get
  }
  try {
    CheckCopy(s, written, container);
  } catch (const kelvo::Exception& error) {
    std::fprintf(stderr, "pe_fuzzer: the copy was refused: %s\n", error.Message().c_str());
    std::abort();
  }
  return 0;
}
