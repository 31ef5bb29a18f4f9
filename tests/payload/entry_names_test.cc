// Names that differ in a container but are one file on Windows.
#include "payload/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

TEST(EntryNamesTest, CollisionsPairEachLaterNameWithTheFirst) {
  std::vector<std::string> names = {"a.txt",     "b.txt", "A.TXT", "sub\\c.txt",
                                    "SUB/C.txt", "a.txt", "a.txt2"};
  std::vector<EntryNameCollision> collisions = FindEntryNameCollisions(names);
  ASSERT_EQ(collisions.size(), 3u);
  EXPECT_EQ(
      collisions[0].Message(),
      "Entries 1 \"a.txt\" and 3 \"A.TXT\" are one file on Windows; unpacking keeps the later one");
  EXPECT_EQ(collisions[1].first_index, 4);
  EXPECT_EQ(collisions[1].second_index, 5);
  EXPECT_EQ(collisions[2].first_index, 1);
  EXPECT_EQ(collisions[2].second_index, 6);
  EXPECT_TRUE(FindEntryNameCollisions({"x", "y", "x.txt"}).empty());
}

// Windows folds each UTF-16 unit by its simple upper case, without
// normalisation or full case mapping; the pairs that differ between
// case-folding schemes are settled as Windows (Wine's CompareStringOrdinal)
// settles them. Names that are not UTF-8 fold their ASCII letters only.
TEST(EntryNamesTest, NamesAreOneFileAsWindowsComparesThem) {
  struct Pair {
    const char* a;
    const char* b;
    bool one_file;
  };
  const Pair kPairs[] = {
      {"a.txt", "A.TXT", true},
      {"sub/x", "SUB\\X", true},
      {"\u00C4.txt", "\u00E4.txt", true},  // Ä ä
      {"\u03A9.txt", "\u03C9.txt", true},  // Ω ω
      {"Stra\u00DFe", "STRASSE", false},   // ß has no simple upper case
      {"\u0131", "I", false},              // dotless ı
      {"\u0131", "i", false},
      {"\u017F", "S", false},  // long ſ
      {"\u212A", "k", false},  // Kelvin sign
      {"\u212A", "K", false},
      {"\u03C3", "\u03A3", true},   // σ Σ
      {"\u03C2", "\u03A3", false},  // final ς
      {"\u03C2", "\u03C3", false},
      {"\U00010400", "\U00010428", false},  // Deseret: surrogates stay as they are
      {"\u00C5", "\u212B", false},          // Å and the Ångström sign: no normalisation
      {"A\xFF.txt", "a\xFF.TXT", true},     // not UTF-8: ASCII letters fold
      {"\xC4.txt", "\xE4.txt", false},      // not UTF-8: Latin-1 Ä ä stay apart
      {"\xC3\x84", "\xC3\xA4", true},       // the same bytes as UTF-8 Ä ä
      {"\xC0\xC1", "\xC0\xE1", false},      // overlong forms are not UTF-8
  };
  for (const Pair& pair : kPairs) {
    EXPECT_EQ(NamesOneFile(pair.a, pair.b), pair.one_file) << pair.a << " / " << pair.b;
    EXPECT_EQ(NamesOneFile(pair.b, pair.a), pair.one_file) << pair.b << " / " << pair.a;
  }
}

TEST(EntryNamesTest, CollisionsOfNonAsciiAndNonUtf8NamesAreFoundInOneList) {
  std::vector<std::string> names = {"\u00C4.txt", "b\xFF", "\u00E4.TXT", "B\xFF", "\u03C9"};
  std::vector<EntryNameCollision> collisions = FindEntryNameCollisions(names);
  ASSERT_EQ(collisions.size(), 2u);
  EXPECT_EQ(collisions[0].first_index, 1);
  EXPECT_EQ(collisions[0].second_index, 3);
  EXPECT_EQ(collisions[1].first_index, 2);
  EXPECT_EQ(collisions[1].second_index, 4);
}

}  // namespace
}  // namespace kelvo
