// ParallelDeflate: one standard zlib stream, the same bytes for every
// thread count, decoded by plain zlib and by the container reader, and
// about as small as one stream of the whole input.
#include "payload/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/file.h"
#include "payload/container_reader.h"
#include "tests/support/scratch_dir.h"
#include "tools/pack/terminal_progress.h"
#include "tools/pack/tool_options.h"

namespace kelvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;
using Bytes = std::vector<unsigned char>;

constexpr size_t kBlock = kDeflateBlockSize;

Bytes RandomBytes(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// Words from a small vocabulary: compresses like text.
Bytes TextLike(size_t count) {
  std::mt19937 rng(7);
  const char* words[] = {"setup ", "install ", "file ", "window ", "entry ", "payload ", "zlib "};
  Bytes bytes;
  while (bytes.size() < count) {
    const char* word = words[rng() % 7];
    bytes.insert(bytes.end(), word, word + std::char_traits<char>::length(word));
  }
  bytes.resize(count);
  return bytes;
}

// A random 20 KiB pattern over and over: every block boundary falls inside
// a repeat, found only through the dictionary.
Bytes Repeating(size_t count) {
  Bytes pattern = RandomBytes(20000, 3), bytes;
  while (bytes.size() < count) bytes.insert(bytes.end(), pattern.begin(), pattern.end());
  bytes.resize(count);
  return bytes;
}

Bytes Deflate(const Bytes& input, int jobs, int64_t* reported = nullptr) {
  size_t at = 0;
  Bytes output;
  ParallelDeflate(
      static_cast<int64_t>(input.size()),
      [&](unsigned char* buffer, size_t count) {
        ASSERT_LE(at + count, input.size());
        std::copy(input.begin() + at, input.begin() + at + count, buffer);
        at += count;
      },
      [&](const unsigned char* data, size_t count) {
        output.insert(output.end(), data, data + count);
      },
      jobs,
      [&](int64_t count) {
        if (reported) *reported += count;
      });
  EXPECT_EQ(at, input.size());
  return output;
}

Bytes Uncompress(const Bytes& stream, size_t size) {
  Bytes output(size + 1);
  uLongf length = static_cast<uLongf>(output.size());
  EXPECT_EQ(uncompress(output.data(), &length, stream.data(), static_cast<uLong>(stream.size())),
            Z_OK);
  output.resize(length);
  return output;
}

// The stream as the one entry of a container, decoded by ContainerReader.
Bytes DecodeAsContainer(const Bytes& stream, size_t size) {
  ScratchDir dir;
  std::string bytes;
  auto int32 = [&](uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(v >> shift));
  };
  int32(1);
  int32(1);
  bytes += "a";
  int32(static_cast<uint32_t>(size));
  bytes.append(stream.begin(), stream.end());
  WriteFileBytes(dir.Path("c.dat"), bytes);
  File file = File::OpenDenyWrite(dir.Path("c.dat"));
  ContainerReader reader(file);
  EXPECT_EQ(reader.ReadEntryCount(), 1);
  EntryHeader header = reader.ReadEntryHeader();
  Bytes output;
  reader.DecodeEntry(header, [&](const unsigned char* data, size_t count) {
    output.insert(output.end(), data, data + count);
  });
  EXPECT_EQ(reader.Position(), static_cast<int64_t>(bytes.size()));
  return output;
}

size_t SingleStreamSize(const Bytes& input) {
  uLongf length = compressBound(static_cast<uLong>(input.size()));
  Bytes output(length);
  EXPECT_EQ(compress2(output.data(), &length, input.data(), static_cast<uLong>(input.size()), 9),
            Z_OK);
  return length;
}

TEST(ParallelDeflateTest, OneStandardStreamWhateverTheThreadCount) {
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"smaller than a block", TextLike(1000)},
      {"exactly a block", TextLike(kBlock)},
      {"several blocks and a remainder", TextLike(3 * kBlock + 12345)},
      {"incompressible", RandomBytes(2 * kBlock + 777, 1)},
      {"repeating across block boundaries", Repeating(3 * kBlock + 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t reported = 0;
    Bytes one = Deflate(c.input, 1, &reported);
    EXPECT_EQ(reported, static_cast<int64_t>(c.input.size()));
    for (int jobs : {2, 3, 8}) EXPECT_EQ(Deflate(c.input, jobs), one) << jobs << " threads";
    EXPECT_EQ(Uncompress(one, c.input.size()), c.input);
    EXPECT_EQ(DecodeAsContainer(one, c.input.size()), c.input);
    EXPECT_LE(static_cast<int64_t>(one.size()),
              DeflatedSizeBound(static_cast<int64_t>(c.input.size())));
    // Matches reach back into the block before: hardly larger than one
    // stream of the whole input (a few bytes per cut, no repeat stored anew).
    size_t single = SingleStreamSize(c.input);
    size_t cuts = c.input.size() / kBlock;
    EXPECT_LE(one.size(), single + single / 2000 + 32 * cuts) << "single stream: " << single;
  }
}

TEST(ParallelDeflateTest, FailuresReachTheCaller) {
  Bytes input = TextLike(5 * kBlock);
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    size_t blocks = 0;
    EXPECT_THROW(ParallelDeflate(
                     static_cast<int64_t>(input.size()),
                     [&](unsigned char*, size_t) {
                       if (++blocks == 3) throw Exception("read failed");
                     },
                     [](const unsigned char*, size_t) {}, jobs, nullptr),
                 Exception);
    size_t written = 0;
    EXPECT_THROW(ParallelDeflate(
                     static_cast<int64_t>(input.size()), [](unsigned char*, size_t) {},
                     [&](const unsigned char*, size_t) {
                       if (++written == 2) throw Exception("disk full");
                     },
                     jobs, nullptr),
                 Exception);
  }
}

TEST(ToolOptionsTest, TakenWhereverTheyStand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rest;
    int jobs;
    bool quiet;
  } cases[] = {
      {{"out.dat", "a.bin"}, {"out.dat", "a.bin"}, 0, false},
      {{"-j", "3", "out.dat", "a.bin"}, {"out.dat", "a.bin"}, 3, false},
      {{"out.dat", "--jobs", "12", "a.bin", "--quiet"}, {"out.dat", "a.bin"}, 12, true},
      {{"-j4", "out.dat"}, {"out.dat"}, 4, false},
      {{"--jobs=256", "--quiet", "out.dat"}, {"out.dat"}, 256, true},
  };
  for (Case& c : cases) {
    ToolOptions options = TakeToolOptions("pack", c.args);
    EXPECT_EQ(c.args, c.rest);
    EXPECT_EQ(options.jobs, c.jobs);
    EXPECT_EQ(options.jobs_given, c.jobs != 0);
    EXPECT_EQ(options.quiet, c.quiet);
  }
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"-j"},
                                                                            {"-j", "0"},
                                                                            {"--jobs", "257"},
                                                                            {"-jx"},
                                                                            {"--jobs=-1"},
                                                                            {"-j", "2x"},
                                                                            {"--jobs="}}) {
    EXPECT_THROW(TakeToolOptions("pack", bad), Exception) << bad[0];
  }
  EXPECT_GE(JobCount(ToolOptions{}), 1);
  // The default in a 32-bit process keeps the memory of its workers well
  // inside the address space, however many processors there are.
  EXPECT_EQ(DefaultJobCount(3), 3);
  EXPECT_EQ(DefaultJobCount(kMaxJobs), sizeof(void*) == 4 ? 32 : kMaxJobs);
}

TEST(TerminalProgressTest, LineShowsPercentSpeedAndTimeLeft) {
  constexpr int64_t kMiB = 1 << 20;
  struct Case {
    std::string name;
    int64_t done, size;
    double seconds;
    std::string line;
  } cases[] = {
      {"GlintframeInst.exe", 50 * kMiB, 100 * kMiB, 2.0,
       "GlintframeInst.exe  50%    25.0 MiB/s  0:02 left"},
      {"a", 0, 100 * kMiB, 0.0, "a   0%     0.0 MiB/s  -:-- left"},
      {"b", kMiB, 4000 * kMiB, 1.0, "b   0%     1.0 MiB/s  1:06:39 left"},
      {std::string(50, 'n'), 99 * kMiB, 100 * kMiB, 99.0,
       std::string(37, 'n') + "...  99%     1.0 MiB/s  0:01 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(c.name, c.done, c.size, c.seconds), c.line);
}

}  // namespace
}  // namespace kelvo
