#include "payload/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "base/exception.h"
#include "base/messages.h"
#include "base/semaphore.h"
#include "base/worker_thread.h"

namespace kelvo {
namespace {

constexpr size_t kDictionarySize = 32768;              // deflate's window
constexpr unsigned char kZlibHeader[] = {0x78, 0xDA};  // deflate, 32 KiB window, level 9

class RawDeflater {
 public:
  RawDeflater() {
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Exception(kOutOfMemory);
  }
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;
  ~RawDeflater() { deflateEnd(&stream_); }

  // The stream as new, its memory kept.
  z_stream& Fresh() {
    if (used_ && deflateReset(&stream_) != Z_OK) throw Exception(kDecompressionError);
    used_ = true;
    return stream_;
  }

 private:
  z_stream stream_{};
  bool used_ = false;
};

// One block: the dictionary and the block's input in one buffer, and what
// compressing it gives. Blocks are used again, with their memory: new
// memory for every block would cost more in page faults than a thread.
struct Block {
  std::vector<unsigned char> input;
  size_t dictionary_size = 0;
  size_t size = 0;  // of the block's own input
  bool last = false;
  std::vector<unsigned char> output;
  uLong adler = 0;
  RawDeflater deflater;
};

void Compress(Block& block) {
  const unsigned char* data = block.input.data() + block.dictionary_size;
  block.adler = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(block.size));
  z_stream& stream = block.deflater.Fresh();
  if (block.dictionary_size > 0 &&
      deflateSetDictionary(&stream, block.input.data(), static_cast<uInt>(block.dictionary_size)) !=
          Z_OK)
    throw Exception("zlib refused the preceding block's data as a dictionary");
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(block.size);
  // Room for the worst case and the flush marker; grows if ever short.
  block.output.resize(deflateBound(&stream, static_cast<uLong>(block.size)) + 16);
  int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
  size_t used = 0;
  for (;;) {
    stream.next_out = block.output.data() + used;
    stream.avail_out = static_cast<uInt>(block.output.size() - used);
    int rc = deflate(&stream, flush);
    if (rc == Z_STREAM_ERROR) throw Exception(kDecompressionError);
    used = block.output.size() - stream.avail_out;
    bool complete = block.last ? rc == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0;
    if (complete) break;
    block.output.resize(block.output.size() * 2);
  }
  block.output.resize(used);
}

// Reads the blocks in order, compresses each on a thread of its own with
// at most `jobs` compressing at once, and writes the results in order.
class BlockPipeline {
 public:
  BlockPipeline(int64_t size, const DeflateInput& read, const DeflateOutput& write, int jobs,
                const DeflateDone& done)
      : left_(size), read_(read), write_(write), jobs_(jobs), done_(done), compressing_(jobs) {}

  void Run() {
    write_(kZlibHeader, sizeof kZlibHeader);
    bool more = true;
    while (more) {
      std::unique_ptr<Block> block = ReadBlock();
      more = !block->last;
      if (jobs_ == 1) {
        Compress(*block);
        Finish(std::move(block));
        continue;
      }
      Block& started = *block;
      under_way_.push_back({std::move(block), nullptr});
      compressing_.Acquire();
      under_way_.back().thread = std::make_unique<WorkerThread>([this, &started] {
        SlotRelease release{compressing_};
        Compress(started);
      });
      // Twice as many blocks as threads: while the oldest, written next, is
      // still being compressed, the threads go on with the next ones.
      while (under_way_.size() >= static_cast<size_t>(2 * jobs_) || (!more && !under_way_.empty()))
        FinishOldest();
    }
    unsigned char trailer[4] = {
        static_cast<unsigned char>(adler_ >> 24), static_cast<unsigned char>(adler_ >> 16),
        static_cast<unsigned char>(adler_ >> 8), static_cast<unsigned char>(adler_)};
    write_(trailer, sizeof trailer);
  }

 private:
  struct SlotRelease {
    Semaphore& slots;
    ~SlotRelease() { slots.Release(); }
  };
  struct UnderWay {
    std::unique_ptr<Block> block;
    std::unique_ptr<WorkerThread> thread;
  };

  std::unique_ptr<Block> ReadBlock() {
    std::unique_ptr<Block> taken = TakeBlock();
    Block& block = *taken;
    size_t count = static_cast<size_t>(std::min<int64_t>(left_, kDeflateBlockSize));
    block.dictionary_size = tail_.size();
    block.size = count;
    block.input.resize(tail_.size() + count);
    std::copy(tail_.begin(), tail_.end(), block.input.begin());
    read_(block.input.data() + tail_.size(), count);
    left_ -= static_cast<int64_t>(count);
    block.last = left_ == 0;
    size_t keep = std::min(kDictionarySize, block.input.size());
    tail_.assign(block.input.end() - static_cast<std::ptrdiff_t>(keep), block.input.end());
    return taken;
  }

  std::unique_ptr<Block> TakeBlock() {
    if (spare_.empty()) return std::make_unique<Block>();
    std::unique_ptr<Block> block = std::move(spare_.back());
    spare_.pop_back();
    return block;
  }

  void FinishOldest() {
    UnderWay oldest = std::move(under_way_.front());
    under_way_.pop_front();
    oldest.thread->Join();
    Finish(std::move(oldest.block));
  }

  void Finish(std::unique_ptr<Block> block) {
    write_(block->output.data(), block->output.size());
    adler_ = adler32_combine(adler_, block->adler, static_cast<z_off_t>(block->size));
    if (done_) done_(static_cast<int64_t>(block->size));
    spare_.push_back(std::move(block));
  }

  int64_t left_;
  const DeflateInput& read_;
  const DeflateOutput& write_;
  int jobs_;
  const DeflateDone& done_;
  std::vector<unsigned char> tail_;
  std::vector<std::unique_ptr<Block>> spare_;
  Semaphore compressing_;           // a slot per thread compressing
  std::deque<UnderWay> under_way_;  // after compressing_: its threads end first
  uLong adler_ = adler32(0, nullptr, 0);
};

}  // namespace

int64_t DeflatedSizeBound(int64_t size) {
  // zlib's bound for a raw stream of each block (stored blocks at worst,
  // 5 bytes per 16 KiB), and the sync flush's empty stored block.
  constexpr int64_t kPerBlock = 7 + 6;
  int64_t blocks = std::max<int64_t>(1, (size + kDeflateBlockSize - 1) / kDeflateBlockSize);
  return sizeof kZlibHeader + 4 + size + (size >> 12) + (size >> 14) + (size >> 25) +
         blocks * kPerBlock;
}

void ParallelDeflate(int64_t size, const DeflateInput& read, const DeflateOutput& write, int jobs,
                     const DeflateDone& done) {
  BlockPipeline(size, read, write, std::max(jobs, 1), done).Run();
}

}  // namespace kelvo
