// Reading resource directories, the names resource compilers store, and
// putting a payload into a tree.
#include <gtest/gtest.h>

#include "tests/pe/pe_test_support.h"

namespace kelvo {
namespace {

using testing::FixtureResource;
using testing::FlatResource;
using testing::ImageFiles;
using testing::PeFixture;

// Checks trees that come from fixture images read out of scratch files, and one filled in memory
// through Put. The flat lists are compared element by element, so order counts as well as names,
// languages and bytes. This first test reads the fixture's image with no rewrite before it, which
// tries the reader without the writer.
TEST(ResourceTreeTest, ReadsADirectoryLaidOutUnlikeTheWritersOwn) {
  PeFixture fixture;
  ImageFiles files;
  EXPECT_EQ(files.Resources(fixture.Build()), Flatten(fixture.resources));
}

TEST(ResourceTreeTest, NamesAreStoredAsResourceCompilersStoreThem) {
  EXPECT_EQ(ResourceId::CompiledName("dat"), ResourceId::Name(u"DAT"));
  EXPECT_EQ(ResourceId::CompiledName("Marlune"), ResourceId::Name(u"MARLUNE"));
  EXPECT_EQ(ResourceId::CompiledName("a_b-9"), ResourceId::Name(u"A_B-9"));
  // The loader's binary search needs names first, by code unit, then numbers.
  EXPECT_LT(ResourceId::Name(u"DAT"), ResourceId::Name(u"PNGX"));
  // 'Z' is 0x5A and 'a' is 0x61, so an order that ignored case would fail here.
  EXPECT_LT(ResourceId::Name(u"Z"), ResourceId::Name(u"a"));
  EXPECT_LT(ResourceId::Name(u"ZZZ"), ResourceId::Number(1));
  EXPECT_LT(ResourceId::Number(3), ResourceId::Number(24));
  // Messages cut a long name short.
  EXPECT_EQ(ResourceId::Name(std::u16string(100, u'A')).Describe(),
            "\"" + std::string(64, 'A') + "...\"");
}

// Two languages stand under the payload's name, 0x40c (1036) and 0x809 (2057). Put leaves a single
// entry that keeps the first one's language, not the English one PutPayload passes, and takes the
// new 0 in place of the old 7.
TEST(ResourceTreeTest, PutKeepsOrderAndTheLanguageOfAnEntryItReplaces) {
  PeFixture fixture;
  fixture.resources.insert(
      fixture.resources.begin(),
      {ResourceId::Name(u"DAT"), ResourceId::Name(u"MARLUNE"), 0x40c, 7, "old"});
  fixture.resources.insert(
      fixture.resources.begin() + 1,
      {ResourceId::Name(u"DAT"), ResourceId::Name(u"MARLUNE"), 0x809, 7, "older"});
  ImageFiles files;
  ResourceBytes payload = files.InFile("new");
  std::string out = files.Rewrite(files.Save(fixture.Build()),
                                  [&](ResourceTree& tree) { testing::PutPayload(tree, payload); });
  std::vector<FlatResource> expected = Flatten(fixture.resources);
  // Drops both old entries, so a second language that survived would make the lists differ.
  expected.erase(expected.begin(), expected.begin() + 2);
  expected.insert(expected.begin(), {"\"DAT\"/\"MARLUNE\"/1036", 0, "new"});
  EXPECT_EQ(files.Resources(out), expected);
}

TEST(ResourceTreeTest, NewTypesAndNamesGoWhereTheLoaderSearchesForThem) {
  ResourceTree tree;
  for (ResourceId type : {ResourceId::Number(24), ResourceId::Name(u"ZED"), ResourceId::Number(3),
                          ResourceId::Name(u"ABC")})
    tree.Put(type, ResourceId::Number(1), 0, {0, ResourceBytes::Held("x")});
  // Type 3 already holds the number 1. The name must go in ahead of it, under the existing type
  // and not under a second type 3.
  tree.Put(ResourceId::Number(3), ResourceId::Name(u"N"), 0, {0, ResourceBytes::Held("y")});
  std::vector<std::string> order;
  for (const ResourceType& type : tree.types)
    for (const ResourceName& name : type.names)
      order.push_back(type.type.Describe() + "/" + name.name.Describe());
  EXPECT_EQ(order, (std::vector<std::string>{"\"ABC\"/1", "\"ZED\"/1", "3/\"N\"", "3/1", "24/1"}));
}

}  // namespace
}  // namespace kelvo
