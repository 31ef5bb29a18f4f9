/*
 * Reads a container's fields and decodes its entries from a file, a range of a file or memory, all
 * behind ContainerInput. Nothing here seeks to an entry, so a caller must read the count, then
 * each header followed by its data, every step starting where the last one stopped. zlib is fed in
 * blocks and so reads past a stream's end; DecodeEntry hands those bytes back, which keeps the
 * position right for the next header.
 */
#include "payload/container_reader.h"

#include <algorithm>

#include "base/exception.h"
#include "base/messages.h"
#include "payload/container_messages.h"

namespace kelvo {
namespace {

// Keeps no position of its own: offsets are those of the file, and a seek the caller makes on the
// same File moves this input too.
class FileInput : public ContainerInput {
 public:
  explicit FileInput(File& file) : file_(file) {}
  size_t Read(void* buffer, size_t count) override { return file_.Read(buffer, count); }
  bool Unread(size_t count) override {
    return file_.Seek(-static_cast<int64_t>(count), SeekOrigin::kCurrent) >= 0;
  }
  int64_t Position() override { return file_.Seek(0, SeekOrigin::kCurrent); }
  int64_t Size() override { return file_.Size(); }

 private:
  File& file_;
};

// `size` bytes of a file from `offset`: a container inside another file.
class RangeInput : public ContainerInput {
 public:
  // Read goes on from the file's current position, so the file must stand at the range's start
  // first. From then on nothing else may move it, or position_ no longer matches.
  RangeInput(File& file, int64_t offset, int64_t size) : file_(file), size_(size) {
    if (file_.Seek(offset, SeekOrigin::kBegin) < 0) throw EReadError(kStreamReadError);
  }
  size_t Read(void* buffer, size_t count) override {
    // Caps the read at the range's end: with size_ 100 and position_ 90, a request for 64 bytes
    // gets 10. At the end it gets 0 and the file is not touched.
    size_t wanted = static_cast<size_t>(std::min<int64_t>(count, size_ - position_));
    size_t done = wanted > 0 ? file_.Read(buffer, wanted) : 0;
    position_ += static_cast<int64_t>(done);
    return done;
  }
  bool Unread(size_t count) override {
    // Refuses to step back before the range's start, where the file holds foreign bytes. position_
    // changes only after the seek worked, so the two stay in step.
    if (static_cast<int64_t>(count) > position_ ||
        file_.Seek(-static_cast<int64_t>(count), SeekOrigin::kCurrent) < 0)
      return false;
    position_ -= static_cast<int64_t>(count);
    return true;
  }
  int64_t Position() override { return position_; }
  int64_t Size() override { return size_; }

 private:
  File& file_;
  int64_t size_;
  int64_t position_ = 0;
};

class MemoryInput : public ContainerInput {
 public:
  MemoryInput(const void* data, size_t size)
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  size_t Read(void* buffer, size_t count) override {
    // position_ never passes size_, so this unsigned subtraction cannot wrap.
    size_t done = std::min(count, size_ - position_);
    std::copy(data_ + position_, data_ + position_ + done, static_cast<unsigned char*>(buffer));
    position_ += done;
    return done;
  }
  bool Unread(size_t count) override {
    if (count > position_) return false;
    position_ -= count;
    return true;
  }
  int64_t Position() override { return static_cast<int64_t>(position_); }
  int64_t Size() override { return static_cast<int64_t>(size_); }

 private:
  // Borrowed, not copied: the memory must outlive the reader.
  const unsigned char* data_;
  size_t size_;
  size_t position_ = 0;
};

// One entry's zlib stream, fed from the container in blocks.
class StreamDecoder {
 public:
  StreamDecoder(ContainerInput& container, std::vector<unsigned char>& input)
      : container_(container), input_(input) {
    // stream_ is zeroed, so zlib uses its default allocators and starts without input. The first
    // Step therefore makes no progress and fetches the first block.
    int rc = inflateInit(&stream_);
    if (rc == Z_MEM_ERROR) throw Exception(kOutOfMemory);
    if (rc != Z_OK) throw EZDecompressionError(kDecompressionError);
  }
  // zlib's state points back to its z_stream, and a copy would also be released twice.
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;
  ~StreamDecoder() { inflateEnd(&stream_); }

  // Fills `out` whole; the stream must not end before.
  void Fill(unsigned char* out, size_t count) {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(count);
    while (stream_.avail_out > 0) {
      // Tested before each step, so a stream that ends exactly with the last wanted byte passes;
      // one that ends earlier raises here.
      if (ended_) throw EReadError(kStreamReadError);
      Step();
    }
  }

  // Decodes to the end of the stream, which verifies its check value.
  // Returns false when the stream holds more data than was asked for.
  bool Finish() {
    // Room for a single byte lets inflate go on to the check value, and shows surplus data when it
    // gets filled.
    unsigned char surplus;
    while (!ended_) {
      stream_.next_out = &surplus;
      stream_.avail_out = 1;
      Step();
      if (stream_.avail_out == 0) return false;
    }
    return true;
  }

  // Moves the container back over the input read beyond the stream's end.
  void GiveBackReadAhead() {
    // If a block of 131072 bytes was read and the stream ended after 1000 of them, the container
    // moves back by 130072.
    if (stream_.avail_in > 0 && !container_.Unread(stream_.avail_in))
      throw EReadError(kStreamReadError);
    stream_.avail_in = 0;
  }

 private:
  void Step() {
    // Callers leave output space before each step, so a lack of progress can only mean a lack of
    // input.
    switch (inflate(&stream_, Z_NO_FLUSH)) {
      case Z_OK:
        return;
      case Z_STREAM_END:
        ended_ = true;
        return;
      case Z_BUF_ERROR:  // no progress: the input block is used up
        Refill();
        return;
      case Z_MEM_ERROR:
        throw Exception(kOutOfMemory);
      default:  // not a zlib stream, a dictionary, bad codes, bad check value
        throw EZDecompressionError(kDecompressionError);
    }
  }

  // Runs only when the previous block is used up, so overwriting it loses nothing. An end of the
  // container here means that the stream is cut short.
  void Refill() {
    size_t count = container_.Read(input_.data(), input_.size());
    if (count == 0) throw EReadError(kStreamReadError);
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(count);
  }

  ContainerInput& container_;
  std::vector<unsigned char>& input_;
  z_stream stream_{};
  bool ended_ = false;
};

}  // namespace

// container_ refers to what input_source_ owns, so input_source_ must stay declared before it in
// the class.
ContainerReader::ContainerReader(File& container)
    : input_source_(std::make_unique<FileInput>(container)),
      container_(*input_source_),
      size_(container_.Size()),
      input_(kInputBlockSize) {}

ContainerReader::ContainerReader(const void* data, size_t size)
    : input_source_(std::make_unique<MemoryInput>(data, size)),
      container_(*input_source_),
      size_(container_.Size()),
      input_(kInputBlockSize) {}

ContainerReader::ContainerReader(File& file, int64_t offset, int64_t size)
    : input_source_(std::make_unique<RangeInput>(file, offset, size)),
      container_(*input_source_),
      size_(size),
      input_(kInputBlockSize) {}

int64_t ContainerReader::Position() { return container_.Position(); }

void ContainerReader::ReadField(void* buffer, size_t count) {
  if (!ReadExact(container_, buffer, count)) throw EReadError(kStreamReadError);
}

// Little-endian: the bytes 2C 01 00 00 give 300. The shifts are done unsigned so that a high top
// byte does not shift into a sign bit.
int32_t ContainerReader::ReadInt32() {
  unsigned char b[4];
  ReadField(b, sizeof b);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

// Handed on as stored; a negative count is for the caller to refuse.
int32_t ContainerReader::ReadEntryCount() { return ReadInt32(); }

EntryHeader ContainerReader::ReadEntryHeader() {
  EntryHeader entry;
  int32_t name_length = ReadInt32();
  if (name_length < 1)
    throw Exception(FormatText(kInvalidNameLength, {std::to_string(name_length)}));
  // Keeps a corrupt length from causing a huge allocation: a length of 2000000000 with 50 bytes
  // left raises before the resize. An unknown size (-1) skips the check.
  if (size_ >= 0 && name_length > size_ - Position()) throw EReadError(kStreamReadError);
  entry.name.resize(static_cast<size_t>(name_length));
  ReadField(entry.name.data(), entry.name.size());
  entry.size = ReadInt32();
  if (entry.size < 0) throw Exception(FormatText(kInvalidEntrySize, {std::to_string(entry.size)}));
  if (!IsSafeEntryName(entry.name)) throw Exception(UnsafeEntryNameMessage(entry.name));
  return entry;
}

void ContainerReader::DecodeEntry(const EntryHeader& entry, const PieceSink& sink) {
  StreamDecoder decoder(container_, input_);
  std::vector<unsigned char> piece(std::min<size_t>(kOutputPieceSize, entry.size));
  size_t left = static_cast<size_t>(entry.size);
  // Strictly greater, so the last piece is always held back for the checks below, even when it is
  // a full one. 300000 bytes go out as 131072 and 131072, with 37856 left; 262144 bytes leave
  // 131072.
  while (left > piece.size()) {
    decoder.Fill(piece.data(), piece.size());
    sink(piece.data(), piece.size());
    left -= piece.size();
  }
  // For an empty entry left is 0 and this does nothing, but Finish still decodes the stream to its
  // end and the sink is not called.
  decoder.Fill(piece.data(), left);
  if (!decoder.Finish()) throw Exception(FormatText(kEntryDataTooLong, {entry.name}));
  if (left > 0) sink(piece.data(), left);
  decoder.GiveBackReadAhead();
}

}  // namespace kelvo
