// The unpacker against containers built here, checking the files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "payload/container_messages.h"
#include "payload/container.h"
#include "payload/container_reader.h"
#include "payload/payload.h"
#include "tests/payload/unpack_outcome.h"
#include "tests/support/container_builder.h"
#include "tests/support/scratch_dir.h"

namespace kelvo {
namespace {

using testing::ContainerBuilder;
using testing::EntryHeaderBytes;
using testing::RandomBytes;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
using testing::ZlibStream;

// Drives the unpacker and the writing of container files with bytes assembled here.
// ContainerBuilder or a test makes the bytes, the unpacker runs on them from a file or from
// memory, and its exception comes back as an UnpackResult that ExpectFinished or ExpectFailed
// judges before the files are read back. The fixture's two directories last for one test, so a
// later unpacking in the same test finds the files of an earlier one; tables that check the exact
// listing use a fresh ScratchDir for each case. The recording structs take the progress calls and
// can ask for a stop.
class UnpackTest : public ::testing::Test {
 protected:
  // Overwrites the one container file and unpacks into the shared target, which is not emptied
  // first. A test that calls this in a loop therefore also replaces the files of its previous
  // round.
  UnpackResult Unpack(const std::string& container) {
    WriteFileBytes(ContainerPath(), container);
    return UnpackedFile(ContainerPath(), Target());
  }
  std::string ContainerPath() const { return source_.Path("install.dat"); }
  // A container whose middle entry is named `name`, between two good ones,
  // unpacked into `target`.
  UnpackResult UnpackAround(const std::string& name, const ScratchDir& target) {
    WriteFileBytes(
        ContainerPath(),
        ContainerBuilder().Entry("first.txt", "1").Entry(name, "x").Entry("last.txt", "3").Bytes());
    // The caller's directory is the target, not `target_`, so the caller can compare its whole
    // listing without leftovers from other cases.
    return UnpackedFile(ContainerPath(), target.Dir());
  }
  std::string Target() const { return target_.Dir(); }
  std::string Output(const std::string& name) const { return target_.Path(name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Output(name)); }

  // Container and output are kept apart, so the container file never shows up among the unpacked
  // files.
  ScratchDir source_, target_;
};

void ExpectFinished(const UnpackResult& result) {
  EXPECT_TRUE(result.finished) << result.error;
  EXPECT_EQ(result.error, "");
}

// Compares the whole message. Errors that end in the system's own text are checked by their
// beginning instead, in the tests concerned.
void ExpectFailed(const UnpackResult& result, const std::string& message) {
  EXPECT_FALSE(result.finished);
  EXPECT_EQ(result.error, message);
}

// Random data stored uncompressed, sized so that its entry ends `offset`
// bytes into an input block when it starts at `container_size`. Each step
// goes the nearer way to `offset`; a stored block's 5-byte header can stand
// where the entry should end, so every eighth step goes a block further,
// where it stands elsewhere.
std::string DataEndingAt(size_t container_size, size_t offset, unsigned seed) {
  // Signed, because a step may shrink the data: `move` goes below zero when the nearer way is
  // back.
  const auto block = static_cast<ptrdiff_t>(kInputBlockSize);
  size_t data_size = kInputBlockSize;
  for (int step = 1;; ++step) {
    // The sizes of the header and of a stored stream depend on the lengths, not on the content, so
    // an entry size of 0 and a run of zero bytes can be measured in place of the real data. The
    // name and the level 0 must match the entry that the caller adds.
    size_t entry_size =
        EntryHeaderBytes("big.bin", 0).size() + ZlibStream(std::string(data_size, '\0'), 0).size();
    size_t end = (container_size + entry_size) % kInputBlockSize;
    if (end == offset) return RandomBytes(data_size, seed);
    // The distance forward to `offset`, from 0 to one less than a block. With `offset` 0 and `end`
    // 1 it is a whole block less 1, which the next line turns into -1; with `end` one byte before
    // the block's edge it is 1 and stays so.
    auto move = static_cast<ptrdiff_t>((offset + kInputBlockSize - end) % kInputBlockSize);
    if (move > block / 2) move -= block;
    if (step % 8 == 0) move += block;
    data_size = static_cast<size_t>(static_cast<ptrdiff_t>(data_size) + move);
  }
}

// Each round puts a stored entry of chosen length first, so that the header after it begins at a
// known place in the unpacker's input block. Losing or repeating a byte at the block's edge would
// spoil the name, the size or the data of "next.txt".
TEST_F(UnpackTest, NextHeaderIsFoundAtAnyOffsetWithinAnInputBlock) {
  // 0: the next header starts a block; 1 to 3: its count field spans two.
  for (size_t offset : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{9},
                        size_t{30000}, kInputBlockSize - 1}) {
    SCOPED_TRACE(offset);
    ContainerBuilder container;
    std::string big = DataEndingAt(container.Size(), offset, static_cast<unsigned>(offset));
    container.Entry("big.bin", big, 0);
    // Guards the setup: if the builder's entry came out longer or shorter than DataEndingAt
    // reckoned, the round would pass without testing the offset it names.
    ASSERT_EQ(container.Size() % kInputBlockSize, offset);
    container.Entry("next.txt", "after the block edge").Entry("empty", "");
    ExpectFinished(Unpack(container.Bytes()));
    EXPECT_EQ(ReadFileBytes(Output("big.bin")), big);
    EXPECT_EQ(ReadFileBytes(Output("next.txt")), "after the block edge");
    EXPECT_EQ(ReadFileBytes(Output("empty")), "");
  }
}

TEST_F(UnpackTest, WritesEveryEntryWhole) {
  // Random bytes hardly compress, so input as well as output is long here, while `text` below
  // yields much output from little input.
  std::string large = RandomBytes(5 * kOutputPieceSize + 123, 1);  // several output pieces
  std::string text(200000, 'k');                                   // compresses well
  ContainerBuilder container;
  container.Entry("GlintframeInst.exe", large)
      .Entry("empty.txt", "")
      .Entry("text.txt", text, 1)
      .Entry("same.txt", "first")
      .Entry("same.txt", "second wins");
  WriteFileBytes(Output("text.txt"), std::string(300000, 'x'));  // replaced, not merged
  ExpectFinished(Unpack(container.Bytes()));
  EXPECT_EQ(ReadFileBytes(Output("GlintframeInst.exe")), large);
  EXPECT_EQ(ReadFileBytes(Output("empty.txt")), "");
  EXPECT_EQ(ReadFileBytes(Output("text.txt")), text);
  // Two entries may bear the same name: they are written in container order and the later one
  // replaces the earlier, without an error.
  EXPECT_EQ(ReadFileBytes(Output("same.txt")), "second wins");
  EXPECT_TRUE(std::filesystem::exists(ContainerPath()));  // the container stays
}

TEST_F(UnpackTest, BackslashNamesASubdirectory) {
  // The directory has to be there already. The unpacker creates the target directory but not the
  // folders named inside an entry, as the "missing\\file.txt" case further down shows.
  std::filesystem::create_directory(Output("sub"));
  ExpectFinished(Unpack(ContainerBuilder().Entry("sub\\inner.txt", "deep").Bytes()));
  EXPECT_EQ(ReadFileBytes((std::filesystem::path(Output("sub")) / "inner.txt").string()), "deep");
}

TEST_F(UnpackTest, MissingTargetDirectoryIsCreatedWithItsParents) {
  std::string target = target_.Path("a") + "/b/c";  // no trailing separator
  WriteFileBytes(ContainerPath(), ContainerBuilder().Entry("f.txt", "x").Bytes());
  ExpectFinished(UnpackedFile(ContainerPath(), target));
  EXPECT_EQ(ReadFileBytes(target + "/f.txt"), "x");
}

TEST_F(UnpackTest, NoEntriesWritesNothingButCreatesTheTarget) {
  // The count is overridden while the bytes of entry "f" stay in the container, so the empty
  // directory shows that the count decides and that zero and negative counts both mean no entries.
  // INT32_MIN is the lowest value the field can hold. Each count has its own target, such as
  // "t-1", which does not exist beforehand.
  for (int32_t count : {0, -1, INT32_MIN}) {
    std::string target = target_.Path("t" + std::to_string(count));
    WriteFileBytes(ContainerPath(), ContainerBuilder().Entry("f", "x").Count(count).Bytes());
    ExpectFinished(UnpackedFile(ContainerPath(), target));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(std::filesystem::is_empty(target));
  }
}

// A failure ends the unpacking: what came before stays, later entries are
// never written, and the failing entry keeps only its complete pieces.
struct DamageCase {
  // Names the case in the failure output through SCOPED_TRACE.
  const char* label;
  std::string bytes;  // the damaged entry, header included
  std::string message;
};

std::string StreamFor(const std::string& data) { return ZlibStream(data); }

std::vector<DamageCase> DamageCases() {
  std::string small = RandomBytes(1000, 7);
  std::string large = RandomBytes(3 * kOutputPieceSize + 5, 8);
  std::string bad_check = StreamFor(small);
  // A zlib stream ends with the Adler-32 of its data, so flipping the lowest bit of the last byte
  // spoils the check value alone. The data still decodes to its full length, and the error can be
  // noticed only at the very end of the stream.
  bad_check.back() ^= 1;
  std::string bad_check_large = StreamFor(large);
  // The same damage after several output pieces: by the time the check fails, whole pieces have
  // been decoded, and still no file may remain.
  bad_check_large.back() ^= 1;
  std::string dictionary = StreamFor(small);
  dictionary[1] = static_cast<char>(dictionary[1] | 0x20);  // FDICT, with a fixed check
  dictionary[1] =
      static_cast<char>(dictionary[1] + (31 - (static_cast<unsigned char>(dictionary[0]) * 256 +
                                               static_cast<unsigned char>(dictionary[1])) %
                                                  31) %
                                            31);
  // The stream holds 1004 bytes while the header will announce 1000, so it is intact in itself and
  // only disagrees with the entry's size.
  std::string surplus = StreamFor(small + "more");
  return {
      {"check value", EntryHeaderBytes("bad", 1000) + bad_check, kDecompressionError},
      {"check value, several pieces",
       EntryHeaderBytes("bad", static_cast<int32_t>(large.size())) + bad_check_large,
       kDecompressionError},
      {"not a zlib header", EntryHeaderBytes("bad", 1000) + std::string(40, 'Z'),
       kDecompressionError},
      {"preset dictionary", EntryHeaderBytes("bad", 1000) + dictionary, kDecompressionError},
      {"stream shorter than the size",
       EntryHeaderBytes("bad", 1001) + StreamFor(small) + std::string(8, '\0'), kStreamReadError},
      {"container ends inside the data",
       EntryHeaderBytes("bad", static_cast<int32_t>(large.size())) +
           StreamFor(large).substr(0, 150000),
       kStreamReadError},
      {"more data than the size", EntryHeaderBytes("bad", 1000) + surplus,
       FormatText(kEntryDataTooLong, {"bad"})},
  };
}

TEST_F(UnpackTest, DamagedEntryEndsTheUnpacking) {
  for (const DamageCase& damage : DamageCases()) {
    SCOPED_TRACE(damage.label);
    // A new directory for each case, so the exact listing below cannot be met or spoiled by
    // another case's files.
    ScratchDir target;
    ContainerBuilder container;
    // The good entry before the damage shows that finished files stay, and the one after it that
    // unpacking does not resume at a later entry.
    container.Entry("before.txt", "kept").Raw(damage.bytes, 1).Entry("after.txt", "never");
    WriteFileBytes(ContainerPath(), container.Bytes());
    ExpectFailed(UnpackedFile(ContainerPath(), target.Dir()), damage.message);
    EXPECT_EQ(ReadFileBytes(target.Path("before.txt")), "kept");
    // No partial file under the entry's name, and no temporary left.
    EXPECT_EQ(target.Names(), std::vector<std::string>{"before.txt"});
  }
}

TEST_F(UnpackTest, DamagedHeaderIsRefusedBeforeAnyFileIsCreated) {
  // The header is a four-byte little-endian name length, the name, then the entry size. The first
  // 6 bytes are thus the length and "ba", and dropping the last byte cuts the size field. The
  // bytes ff ff ff 7f read as 2147483647, which is positive and so passes the sign check, then
  // fails because the container has no such number of bytes left.
  std::string header_cut = EntryHeaderBytes("bad.txt", 5);
  struct Case {
    const char* label;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"ends inside NameLength", std::string(2, '\x05'), kStreamReadError},
      {"ends inside the name", header_cut.substr(0, 6), kStreamReadError},
      {"ends inside EntrySize", header_cut.substr(0, header_cut.size() - 1), kStreamReadError},
      {"NameLength 0", EntryHeaderBytes("", 5) + StreamFor("12345"),
       FormatText(kInvalidNameLength, {"0"})},
      {"NameLength negative", std::string("\xff\xff\xff\xff", 4),
       FormatText(kInvalidNameLength, {"-1"})},
      {"NameLength past the end", std::string("\xff\xff\xff\x7f", 4) + "abc", kStreamReadError},
      {"EntrySize negative", EntryHeaderBytes("bad.txt", -5) + StreamFor(""),
       FormatText(kInvalidEntrySize, {"-5"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir target;
    // The damaged bytes come last on purpose: an entry after them would supply the bytes that a
    // cut header lacks, and the error would be a different one.
    WriteFileBytes(ContainerPath(),
                   ContainerBuilder().Entry("before.txt", "kept").Raw(c.bytes, 1).Bytes());
    ExpectFailed(UnpackedFile(ContainerPath(), target.Dir()), c.message);
    EXPECT_EQ(ReadFileBytes(target.Path("before.txt")), "kept");
    EXPECT_FALSE(std::filesystem::exists(target.Path("bad.txt")));
  }
}

// Without a single byte even the entry count cannot be read. This differs from a container whose
// count is 0, which finishes normally.
TEST_F(UnpackTest, EmptyContainerFileIsAReadError) { ExpectFailed(Unpack(""), kStreamReadError); }

TEST_F(UnpackTest, NamesOutsideTheTargetAreRefused) {
  for (const char* name :
       {"C:\\evil.txt", "c:evil.txt", "\\evil.txt", "/evil.txt", "\\\\server\\share\\evil.txt",
        "..\\evil.txt", "../evil.txt", "sub\\..\\..\\evil.txt", "sub/../../evil.txt", "..",
        "sub\\..", ". .\\evil.txt", "...\\evil.txt"}) {
    SCOPED_TRACE(name);
    // With "sub" in place, names such as "sub\\..\\..\\evil.txt" lead through a directory that
    // exists, so the refusal must come from the name itself and not from a missing folder.
    // Repeating the call in each round is harmless.
    std::filesystem::create_directories(Output("sub"));
    ExpectFailed(Unpack(ContainerBuilder().Entry("first.txt", "1").Entry(name, "x").Bytes()),
                 FormatText(kEntryNameRefused, {name, kUnsafeEntryNameReason}));
    // Names are checked as their entries are reached, not all beforehand, so the entry before the
    // refused one is already written.
    EXPECT_EQ(ReadFileBytes(Output("first.txt")), "1");
  }
  // Near misses that must stay allowed: dots inside or before a name, a single "." as a folder,
  // and words that merely begin like a device. COM10 and LPT0 pass because the refused port names
  // run from 1 to 9. Only the check is called here; nothing is unpacked.
  for (const char* name : {"a..b", "..a", "sub\\.hidden", ".\\a.txt", "a.b.c", "nul-free.txt",
                           "CONSOLE.txt", "COM10", "LPT0.txt", "sub\\auxiliary"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsSafeEntryName(name));
  }
}

// Names that Windows reads as something else than a plain file in the
// folder: the data would go to a device, another file's stream or another
// name, and the unpacking would still look like a success.
TEST_F(UnpackTest, NamesWindowsMisreadsAreRefused) {
  // The reason tells which rule refused the name. A device name is recognised in either letter
  // case, in a subfolder, before the first dot as in "aux.tar.gz", and with spaces after it as in
  // "lpt1 .txt". Control characters appear in the reason as a hexadecimal escape, a tab as \x09.
  struct Case {
    const char* name;
    std::string reason;
  } cases[] = {
      {"NUL", kDeviceEntryNameReason},
      {"nul.txt", kDeviceEntryNameReason},
      {"Con", kDeviceEntryNameReason},
      {"aux.tar.gz", kDeviceEntryNameReason},
      {"PRN ", kDeviceEntryNameReason},
      {"com1", kDeviceEntryNameReason},
      {"COM9.log", kDeviceEntryNameReason},
      {"lpt1 .txt", kDeviceEntryNameReason},
      {"LPT9", kDeviceEntryNameReason},
      {"sub\\nul", kDeviceEntryNameReason},
      {"a.txt:stream", kStreamEntryNameReason},
      {"setup.exe:", kStreamEntryNameReason},
      {"a.txt.", kTrailingDotEntryNameReason},
      {"a.txt ", kTrailingDotEntryNameReason},
      {"sub.\\a.txt", kTrailingDotEntryNameReason},
      {"a<b", FormatText(kForbiddenCharacterReason, {"<"})},
      {"a>b", FormatText(kForbiddenCharacterReason, {">"})},
      {"a\"b", FormatText(kForbiddenCharacterReason, {"\""})},
      {"a|b", FormatText(kForbiddenCharacterReason, {"|"})},
      {"a?b", FormatText(kForbiddenCharacterReason, {"?"})},
      {"a*b", FormatText(kForbiddenCharacterReason, {"*"})},
      {"a\tb", FormatText(kForbiddenCharacterReason, {"\\x09"})},
      {"a\x1f", FormatText(kForbiddenCharacterReason, {"\\x1F"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir target;
    // Needed by the cases that go through "sub": were the unpacker to accept such a name, a
    // missing folder would still stop it and blur what is tested.
    std::filesystem::create_directory(target.Path("sub"));
    ExpectFailed(UnpackAround(c.name, target), FormatText(kEntryNameRefused, {c.name, c.reason}));
    // The listing is exact: "last.txt" is absent because the refusal ended the unpacking, and
    // nothing was created for the refused name.
    EXPECT_EQ(target.Names(), (std::vector<std::string>{"first.txt", "sub"}));
    // The check by itself must agree with the unpacker, for callers that ask before unpacking.
    EXPECT_FALSE(IsSafeEntryName(c.name));
  }
}

// The system would cut the file name at a NUL byte and write another file
// than the one the container lists.
TEST_F(UnpackTest, NamesWithANulByteAreRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes from the NUL onwards; a plain literal turned into a string would
  // end there and leave an ordinary name. In `shown` each NUL is written as a backslash and 0,
  // while a separator stays single: the last case reads sub, its own backslash, then \0 twice and
  // b.
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"GlintframeInst.exe\0.txt"s, "GlintframeInst.exe\\0.txt"},
      {"a.txt\0"s, "a.txt\\0"},
      {"\0"s, "\\0"},
      {"sub\\\0\0b"s, "sub\\\\0\\0b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchDir target;
    std::filesystem::create_directory(target.Path("sub"));
    // The message is spelled out in full instead of being built from the constants, so a change in
    // its wording shows up here.
    ExpectFailed(UnpackAround(c.name, target),
                 "Entry name \"" + c.shown +
                     "\" is absolute, leaves the target directory or holds a NUL byte");
    EXPECT_EQ(ReadFileBytes(target.Path("first.txt")), "1");
    std::vector<std::string> names;
    // Walks into "sub" as well, where the last case would leave a file. The names are sorted
    // afterwards because directory iteration has no fixed order.
    for (const auto& item : std::filesystem::recursive_directory_iterator(target.Root()))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first.txt", "sub"}));
    EXPECT_FALSE(IsSafeEntryName(c.name));
  }
}

TEST_F(UnpackTest, UncreatableEntryFileEndsTheUnpacking) {
  std::filesystem::create_directory(Output("taken"));  // a directory holds the name
  // The two names fail at different steps. With "missing" there is no folder in which to create
  // the file; with "taken" the file can be written beside the directory but cannot take its name.
  for (const char* name : {"missing\\file.txt", "taken"}) {
    SCOPED_TRACE(name);
    UnpackResult result = Unpack(
        ContainerBuilder().Entry("first.txt", "1").Entry(name, "x").Entry("last.txt", "3").Bytes());
    EXPECT_FALSE(result.finished);
    const char* expected =
        std::string(name) == "taken" ? "Cannot replace \"" : "Cannot create file \"";
    // `rfind` with position 0 asks whether the message begins with the text. What follows depends
    // on the path and the system, so it goes into the failure output only.
    EXPECT_EQ(result.error.rfind(expected, 0), 0u) << result.error;
    EXPECT_EQ(ReadFileBytes(Output("first.txt")), "1");
    EXPECT_FALSE(Exists("last.txt"));
  }
}

TEST_F(UnpackTest, MissingContainerOrTargetIsReported) {
  // UnpackedFile passes a size of 0 when the file cannot be measured, so the error comes from the
  // unpacker's own attempt to open it.
  UnpackResult missing = UnpackedFile(source_.Path("nothing.dat"), Target());
  EXPECT_FALSE(missing.finished);
  EXPECT_EQ(missing.error.rfind("Cannot open file \"" + source_.Path("nothing.dat") + "\". ", 0),
            0u)
      << missing.error;
  // The system's text follows the path, and its closing full stop has to be trimmed off.
  EXPECT_NE(missing.error.back(), '.');
  // No container was written in this test, yet the error is about the directory: the target is
  // dealt with before the container is opened.
  ExpectFailed(UnpackedFile(ContainerPath(), ""), kUnableToCreateDirectory);
}

// Counts the pieces of a container file's writing, and stops it after
// `stop_after` pieces when that is not negative.
struct RecordingWrite : WriteProgress {
  explicit RecordingWrite(int stop_after) : stop_after(stop_after) {}
  void BytesWritten(int64_t count) override {
    ++pieces;
    written += count;
  }
  // With `stop_after` 1 the answer is no before the first piece is reported and yes from then on.
  // A value of 0 would ask for a stop at once, so "no stop" has to be negative.
  bool StopRequested() override { return stop_after >= 0 && pieces >= stop_after; }
  int stop_after;
  int pieces = 0;
  int64_t written = 0;
};

TEST(WritePayloadContainerTest, ReplacesAnEarlierContainerWhole) {
  ScratchDir dir;
  std::string path = dir.Path("install.dat");
  WriteFileBytes(path, std::string(100000, 'o'));
  std::string payload = RandomBytes(70000, 3);
  RecordingWrite progress(-1);
  // The old file is 30000 bytes longer than the payload, so writing over it without cutting it off
  // would leave a tail.
  WritePayloadContainer(PayloadView{payload.data(), payload.size()}, path, progress);
  EXPECT_EQ(ReadFileBytes(path), payload);
  // An empty payload may have a null pointer. It still replaces the file, leaving one of no bytes.
  WritePayloadContainer(PayloadView{nullptr, 0}, path, progress);
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST(WritePayloadContainerTest, UncreatableFileRaises) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.Path("install.dat"));
  try {
    // The directory made above holds the path, so creation itself fails. An exception of another
    // type would leave this try block uncaught and fail the test.
    RecordingWrite progress(-1);
    WritePayloadContainer(PayloadView{"x", 1}, dir.Path("install.dat"), progress);
    FAIL() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message().rfind("Cannot create file \"" + dir.Path("install.dat") + "\". ", 0),
              0u);
  }
}

// Records what the unpacking reports, and stops it after `stop_after`
// pieces when that is not negative.
struct RecordingProgress : UnpackProgress {
  explicit RecordingProgress(int stop_after = -1) : stop_after(stop_after) {}
  void EntryStarted(const std::string& name, int64_t) override {
    events.push_back("start " + name);
  }
  void EntryBytesDone(int64_t count) override {
    ++pieces;
    written += count;
  }
  void EntryPlaced(const std::string& path, const FileIdentity& file) override {
    events.push_back("placed " + path);
    reported = file;
    // Opens the file by its final path while the call is still running, so the entry must already
    // bear its name when it is reported. A failure to open would end the unpacking with an error.
    placed = File::OpenDenyWrite(path).Identity();
  }
  void ContainerConsumed(int64_t bytes) override {
    // Equal values are accepted, since two reports may come without any input consumed in between.
    EXPECT_GE(bytes, consumed);  // never backwards
    consumed = bytes;
  }
  bool StopRequested() override { return stop_after >= 0 && pieces >= stop_after; }

  int stop_after;
  int pieces = 0;
  // Running totals over the whole container, not per entry: `written` adds up output bytes,
  // `consumed` keeps the latest position in the input.
  int64_t written = 0, consumed = 0;
  std::vector<std::string> events;
  // Both are overwritten for each entry, so after an unpacking they describe the last one placed.
  FileIdentity reported, placed;
};

TEST_F(UnpackTest, MemoryContainerUnpacksAsItsFileDoes) {
  std::string large = RandomBytes(3 * kOutputPieceSize + 7, 4);
  std::string bytes = ContainerBuilder()
                          .Entry("GlintframeInst.exe", large)
                          .Entry("empty", "")
                          .Entry("text.txt", std::string(100000, 't'))
                          .Bytes();
  RecordingProgress progress;
  ExpectFinished(Unpacked(PayloadView{bytes.data(), bytes.size()}, Target(), &progress));
  EXPECT_EQ(ReadFileBytes(Output("GlintframeInst.exe")), large);
  EXPECT_EQ(ReadFileBytes(Output("empty")), "");
  EXPECT_EQ(ReadFileBytes(Output("text.txt")), std::string(100000, 't'));
  EXPECT_EQ(progress.written, static_cast<int64_t>(large.size() + 100000));
  // Consumed counts what was decoded; the last stream ends the container.
  EXPECT_EQ(progress.consumed, static_cast<int64_t>(bytes.size()));
  // Reported paths join the target and the name with one backslash, so a target that already ends
  // in one must not get a second.
  std::string prefix = Target().back() == '\\' ? Target() : Target() + '\\';
  std::vector<std::string> expected = {"start GlintframeInst.exe",
                                       "placed " + prefix + "GlintframeInst.exe",
                                       "start empty",
                                       "placed " + prefix + "empty",
                                       "start text.txt",
                                       "placed " + prefix + "text.txt"};
  // Also fixes the order: an entry is placed before the next one starts, and the empty entry is
  // reported like the others.
  EXPECT_EQ(progress.events, expected);
  // The identity reported while the file was open is the placed file's.
  EXPECT_TRUE(SameFile(progress.reported, progress.placed));
}

// A zlib stream closes with a four-byte check value, so cutting 3 bytes leaves all of the data and
// one byte of the check. The entry must still fail, because its data was never confirmed.
TEST_F(UnpackTest, MemoryContainerDamageIsReportedAsFromAFile) {
  std::string bytes = ContainerBuilder().Entry("f", "data").Bytes();
  bytes.resize(bytes.size() - 3);  // ends inside the stream
  ExpectFailed(Unpacked(PayloadView{bytes.data(), bytes.size()}, Target(), nullptr),
               kStreamReadError);
}

// The payload as it lies in the program's file: other bytes before and after.
TEST_F(UnpackTest, ContainerInsideAnotherFileUnpacksAsItsOwnFileDoes) {
  std::string large = RandomBytes(2 * kInputBlockSize + 17, 8);  // stored: spans blocks
  std::string bytes = ContainerBuilder().Entry("a.bin", large, 0).Entry("b.txt", "bee").Bytes();
  std::string program = source_.Path("program.exe");
  // The 1000 bytes in front make positions in the file differ from positions in the container, and
  // the bytes behind would be there to read if the unpacker ran past the end.
  std::string before = RandomBytes(1000, 9), after = RandomBytes(70000, 10);
  WriteFileBytes(program, before + bytes + after);
  PayloadInFile payload{program, static_cast<int64_t>(before.size()),
                        static_cast<int64_t>(bytes.size())};
  RecordingProgress progress;
  ExpectFinished(Unpacked(payload, Target(), &progress));
  EXPECT_EQ(ReadFileBytes(Output("a.bin")), large);
  EXPECT_EQ(ReadFileBytes(Output("b.txt")), "bee");
  // Counted from the container's start: the 1000 bytes before it are not included.
  EXPECT_EQ(progress.consumed, static_cast<int64_t>(bytes.size()));

  // The slice ends where the container does, whatever follows in the file.
  payload.size -= 5;
  // Its own target, so the files of the successful run are not touched. The cut falls in the
  // stream of "b.txt", the last entry.
  ExpectFailed(Unpacked(payload, target_.Path("short"), nullptr), kStreamReadError);

  RecordingWrite write(-1);
  WritePayloadContainer(PayloadInFile{program, static_cast<int64_t>(before.size()),
                                      static_cast<int64_t>(bytes.size())},
                        ContainerPath(), write);
  EXPECT_EQ(ReadFileBytes(ContainerPath()), bytes);
  // Starts where the container ends and asks for 70001 bytes where 70000 are left, so the copy
  // falls short by one.
  PayloadInFile past_the_end{program, static_cast<int64_t>(before.size() + bytes.size()),
                             static_cast<int64_t>(after.size() + 1)};
  EXPECT_THROW(WritePayloadContainer(past_the_end, source_.Path("cut.dat"), write), EReadError);
}

TEST_F(UnpackTest, StopRequestEndsTheUnpackingAndRemovesTheUnfinishedFile) {
  std::string large = RandomBytes(4 * kOutputPieceSize, 5);
  std::string bytes =
      ContainerBuilder().Entry("first.txt", "whole").Entry("big.bin", large).Bytes();
  RecordingProgress progress(2);  // "first.txt" is one piece, then one of big.bin
  // The count reaches 2 after the first of the four pieces of "big.bin", so the stop comes in the
  // middle of an entry.
  ExpectFailed(Unpacked(PayloadView{bytes.data(), bytes.size()}, Target(), &progress),
               kOperationAborted);
  EXPECT_EQ(ReadFileBytes(Output("first.txt")), "whole");  // what is whole stays
  EXPECT_FALSE(Exists("big.bin"));
}

TEST(WritePayloadContainerTest, InPiecesWritesTheSameFile) {
  ScratchDir dir;
  std::string path = dir.Path("install.dat");
  std::string payload = RandomBytes((1 << 20) + 5, 6);  // four pieces of 256 KiB and the rest
  RecordingWrite progress(-1);
  WritePayloadContainer(PayloadView{payload.data(), payload.size()}, path, progress);
  EXPECT_EQ(ReadFileBytes(path), payload);
  EXPECT_EQ(progress.written, static_cast<int64_t>(payload.size()));
  // 1048581 bytes are four pieces of 262144 and a last one of 5.
  EXPECT_EQ(progress.pieces, 5);
}

TEST(WritePayloadContainerTest, StoppedWritingRemovesItsUnfinishedFile) {
  ScratchDir dir;
  std::string path = dir.Path("install.dat");
  std::string payload = RandomBytes(1 << 20, 7);
  // Stops after the first of four pieces, when the file exists but holds a quarter of the payload.
  RecordingWrite progress(1);
  try {
    WritePayloadContainer(PayloadView{payload.data(), payload.size()}, path, progress);
    // Unlike FAIL, this does not return from the test, so the check that the file is gone still
    // runs.
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), kOperationAborted);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace kelvo
