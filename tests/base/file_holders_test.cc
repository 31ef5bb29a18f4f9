// The line that names the holders of a file a failure gave up on, made
// from holders as the system's list would give them.
#include "base/file_holders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

// Checks the wording from end to end: each table row passes its holders one by one to AddHolder,
// which builds up a string, and WithHolders then joins that string to the failure message. The
// whole result is compared, so order, separators and line break all count.
constexpr char kHeld[] =
    "Cannot replace file \"C:\\Downloads\\GlintframeInst.exe\". The process cannot access the "
    "file because it is being used by another process";

// A holder as the system lists it.
struct ListedHolder {
  const char* app_name;
  // Expected in the text only when app_name is empty: "Windows Search" wins over "WSearch".
  const char* service_short_name;
  unsigned long process_id;
};

TEST(FileHoldersTest, NamesTheHoldersOnALineOfTheirOwn) {
  const ListedHolder installer{"GlintframeInst.exe", "", 4242};
  const ListedHolder explorer{"Windows Explorer", "", 318};
  const ListedHolder search{"Windows Search", "WSearch", 812};
  // Differs from `search` only in its empty app_name, so the two rows isolate the choice of name.
  const ListedHolder unnamed_service{"", "WSearch", 812};
  const ListedHolder nameless{"", "", 77};
  // kHeld ends without a full stop, so the one here must come from WithHolders.
  const std::string held_line = std::string(kHeld) + ".\r\nIn use by: ";
  const struct {
    const char* what;
    std::string message;
    std::vector<ListedHolder> holders;
    std::string expected;
  } cases[] = {
      {"nobody named", kHeld, {}, kHeld},
      {"one program", kHeld, {installer}, held_line + "GlintframeInst.exe (4242)"},
      {"several, in the system's order",
       kHeld,
       {installer, explorer},
       held_line + "GlintframeInst.exe (4242), Windows Explorer (318)"},
      {"a service by its display name", kHeld, {search}, held_line + "Windows Search (812)"},
      {"a service without one by its short name",
       kHeld,
       {unnamed_service},
       held_line + "WSearch (812)"},
      {"a holder without a name by its ID", kHeld, {nameless}, held_line + "77"},
      {"a first line that has its full stop keeps one",
       "Cannot replace file \"x\". Done.",
       {installer},
       "Cannot replace file \"x\". Done.\r\nIn use by: GlintframeInst.exe (4242)"},
  };
  for (const auto& c : cases) {
    // Fresh for each row, since AddHolder appends to what is there.
    std::string list;
    for (const ListedHolder& holder : c.holders)
      AddHolder(list, holder.app_name, holder.service_short_name, holder.process_id);
    // With no holders the list stays empty and the message must return unchanged, without even a
    // full stop added.
    EXPECT_EQ(WithHolders(c.message, list), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kelvo
