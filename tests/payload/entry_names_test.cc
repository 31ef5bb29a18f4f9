// Names that differ in a container but are one file on Windows.
#include "payload/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

TEST(EntryNamesTest, CollisionsPairEachLaterNameWithTheFirst) {
  std::vector<std::string> names = {"a.txt", "b.txt", "A.TXT", "sub\\c.txt", "SUB/C.txt", "a.txt",
                                    "a.txt2"};
  std::vector<EntryNameCollision> collisions = FindEntryNameCollisions(names);
  ASSERT_EQ(collisions.size(), 3u);
  EXPECT_EQ(collisions[0].Message(),
            "Entries 1 \"a.txt\" and 3 \"A.TXT\" are one file on Windows; unpacking keeps the later one");
  EXPECT_EQ(collisions[1].first_index, 4);
  EXPECT_EQ(collisions[1].second_index, 5);
  EXPECT_EQ(collisions[2].first_index, 1);
  EXPECT_EQ(collisions[2].second_index, 6);
  EXPECT_TRUE(FindEntryNameCollisions({"x", "y", "x.txt"}).empty());
}

}  // namespace
}  // namespace kelvo
