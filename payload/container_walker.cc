/*
 * Checks a container from its entry count to its last byte and turns faults in it into messages
 * that name the file, the place and the offset. Walker reads each header and its data through a
 * ContainerReader and calls the visitor before and after the decoding. The reader knows the file
 * but not the range's end, so Walker compares positions with that end itself. CollectEntries runs
 * the same walk with a visitor that gathers the entries, reports progress and passes on to a
 * second visitor.
 */
#include "payload/container_walker.h"

#include "base/exception.h"
#include "base/messages.h"
#include "base/system.h"

namespace kelvo {
namespace {

// Why reading an entry failed, in words that fit after "... is bad: ".
std::string Reason(const Exception& error, bool embedded) {
  if (dynamic_cast<const EReadError*>(&error))
    return embedded ? "the payload ends inside it" : "the container ends inside it";
  if (dynamic_cast<const EZDecompressionError*>(&error))
    return "its compressed data is corrupt (bad zlib stream or Adler-32 check value)";
  return error.Message();
}

class Walker {
 public:
  // The reader spans the whole file, so its positions are file offsets, and its own length check
  // is against the file's end, not the range's.
  Walker(File& file, const ContainerRange& range, ContainerVisitor& visitor)
      : file_(file), range_(range), visitor_(visitor), reader_(file) {}

  void Walk() {
    // The entry count alone takes 4 bytes.
    if (range_.end - range_.start < 4)
      Fail(What() + " is " + std::to_string(range_.end - range_.start) +
           " bytes long, too short for a container");
    // Moves reader_ as well, because it reads through this same File.
    if (file_.Seek(range_.start, SeekOrigin::kBegin) != range_.start)
      throw EReadError(kStreamReadError);
    int32_t count = reader_.ReadEntryCount();
    if (count < 0)
      Fail(What() + " is not a container: its entry count is " + std::to_string(count));
    // Counted from 1 for the messages. With a count of 0 the container must end right after its 4
    // bytes.
    for (int32_t i = 1; i <= count; ++i) Entry(i, count);
    int64_t end = reader_.Position();
    // The end cannot lie beyond the range here, as Entry has checked that after each stream.
    if (end < range_.end)
      Fail(What() + " is not a container: " + std::to_string(range_.end - end) +
           " bytes follow its last entry " + Where(end));
  }

 private:
  void Entry(int32_t index, int32_t count) {
    std::string entry = "entry " + std::to_string(index) + " of " + std::to_string(count);
    int64_t header_at = reader_.Position();
    if (header_at >= range_.end) Fail(What() + " ends before " + entry + " " + Where(header_at));
    EntryHeader header;
    try {
      header = reader_.ReadEntryHeader();
    } catch (const Exception& error) {
      std::string fault = "the header of " + entry + " " + Where(header_at) +
                          " is bad: " + Reason(error, range_.embedded);
      // Any file's first four bytes can pass for a count, so a bad first header more likely means
      // a file of another kind.
      Fail(index == 1 ? What() + " is not a container: " + fault : fault);
    }
    CheckInside(header_at, "the header of " + entry);
    entry += " \"" + header.name + "\"";
    int64_t data_at = reader_.Position();
    // Called outside the try blocks, so what the visitor raises here reaches the caller unchanged.
    PieceSink sink = visitor_.EntryBegins(header);
    try {
      // Calling an empty std::function would throw, so a visitor without a sink gets one that
      // drops the data.
      reader_.DecodeEntry(
          header, sink ? sink : [](const unsigned char*, size_t) {});
    } catch (const EWriteError&) {
      // This handler must stand before the one for Exception, which would catch it first and blame
      // the container's data.
      throw;  // the output's fault, told with its own file name
    } catch (const Exception& error) {
      Fail("the data of " + entry + " " + Where(data_at) +
           " cannot be decoded: " + Reason(error, range_.embedded));
    }
    CheckInside(data_at, "the data of " + entry);
    // The reader has given back its read-ahead, so the difference is exactly the stream's length.
    // The sink has had all the data by now, but only this call tells that the entry passed.
    visitor_.EntryEnds({header.name, header.size, reader_.Position() - data_at});
  }

  // Reading must not have gone past the range into whatever follows it.
  void CheckInside(int64_t started_at, const std::string& what) {
    // range_.end is exclusive, so stopping exactly on it is fine.
    if (reader_.Position() > range_.end)
      Fail(what + " " + Where(started_at) + " runs past the end of " + What() + " " +
           Where(range_.end));
  }

  // Every fault names the file first.
  [[noreturn]] void Fail(const std::string& fault) const {
    throw Exception("\"" + FullPathName(file_.Path()) + "\": " + fault);
  }

  std::string What() const { return range_.embedded ? "the payload" : "the file"; }

  // In a payload that starts at 4096, file offset 4196 is told as payload offset 100, with the
  // file offset in hex beside it.
  std::string Where(int64_t file_offset) const {
    if (!range_.embedded) return "(offset " + std::to_string(file_offset) + ")";
    return "(payload offset " + std::to_string(file_offset - range_.start) + ", file offset " +
           Hex(static_cast<uint64_t>(file_offset)) + ")";
  }

  File& file_;
  ContainerRange range_;
  ContainerVisitor& visitor_;
  ContainerReader reader_;
};

// Keeps the entries for the end, tells `progress` (when given) of the
// decoding as it would of an unpacking, and passes everything on to
// `observer` (when given).
class EntryCollector : public ContainerVisitor {
 public:
  EntryCollector(ContainerProgress* progress, ContainerVisitor* observer)
      : progress_(progress), observer_(observer) {}

  PieceSink EntryBegins(const EntryHeader& entry) override {
    PieceSink observed = observer_ ? observer_->EntryBegins(entry) : PieceSink();
    // May be an empty sink, which Walker replaces.
    if (!progress_) return observed;
    progress_->EntryStarted(entry.name, entry.size);
    // The sink outlives this call, so it holds its own copies instead of references to locals.
    // Bytes count as done only after the observer took them without raising.
    return [progress = progress_, observed](const unsigned char* data, size_t count) {
      if (observed) observed(data, count);
      progress->EntryBytesDone(static_cast<int64_t>(count));
    };
  }
  void EntryEnds(const WalkedEntry& entry) override {
    if (observer_) observer_->EntryEnds(entry);
    entries_.push_back(entry);
  }
  // Empties the collector, so it is for one call after the walk.
  std::vector<WalkedEntry> Take() { return std::move(entries_); }

 private:
  ContainerProgress* progress_;
  ContainerVisitor* observer_;
  std::vector<WalkedEntry> entries_;
};

}  // namespace

ContainerRange WholeFileRange(File& file) {
  int64_t size = file.Size();
  std::string shown = "\"" + FullPathName(file.Path()) + "\"";
  if (size == 0) throw Exception(shown + " is empty, not a container");
  // Not embedded, so faults are told with plain file offsets.
  return {0, size, false};
}

void WalkContainer(File& file, const ContainerRange& range, ContainerVisitor& visitor) {
  Walker(file, range, visitor).Walk();
}

std::vector<WalkedEntry> CollectEntries(File& file, const ContainerRange& range,
                                        ContainerProgress* progress, ContainerVisitor* observer) {
  // When the walk raises, the list is lost with the collector, though the observer has already
  // seen the earlier entries.
  EntryCollector collector(progress, observer);
  WalkContainer(file, range, collector);
  return collector.Take();
}

}  // namespace kelvo
