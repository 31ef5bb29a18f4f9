// Writes the seed images of the PE fuzzer into the given folder: the unit
// tests' hand-made images, as they are and in a few variants, with the
// setup program's marks (wrap takes no other stub) and one without them.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/pe/pe_fixture.h"

using kelvo::ResourceId;
using kelvo::testing::PeFixture;

namespace {

std::string Build(void (*change)(PeFixture&)) {
  PeFixture fixture;
  fixture.WithSetupProgramMarks();
  change(fixture);
  return fixture.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::string pe32_plus = Build([](PeFixture&) {});
  kelvo::testing::SetU16At(pe32_plus, kelvo::testing::kFixtureOptionalHeader, 0x20b);
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"fixture", Build([](PeFixture&) {})},
      // A setup program: an empty container as its payload.
      {"with-payload", Build([](PeFixture& f) {
         f.resources.insert(f.resources.begin(),
                            {ResourceId::Name(u"DAT"), ResourceId::Name(u"MARLUNE"), 0x409, 0,
                             std::string(4, '\0')});
       })},
      {"no-relocations", Build([](PeFixture& f) { f.trailing_sections.clear(); })},
      {"one-resource",
       Build([](PeFixture& f) { f.resources.erase(f.resources.begin(), f.resources.end() - 1); })},
      {"no-resources", Build([](PeFixture& f) { f.resources.clear(); })},
      {"no-marks", PeFixture().Build()},
      {"pe32-plus", pe32_plus},
  };
  for (const auto& [name, bytes] : seeds) {
    std::string path = std::string(argv[1]) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
