/*
 * Collects two ranges of a PE image from bytes that pass once in file order, then serves reads
 * from what it kept. Offer fills the headers first; when they are whole, DecideDirectory parses
 * them through this object's own ReadAt and sets up the second range. NextWanted names the bytes
 * still lacking, and OfFile runs that loop over a file.
 */
#include "pe/program_sample.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "pe/pe_image.h"
#include "pe/resource_tree.h"

namespace kelvo {

ProgramSample::ProgramSample(std::string path, int64_t size)
    : path_(std::move(path)), size_(std::max<int64_t>(size, 0)) {
  head_.wanted = static_cast<size_t>(std::min<int64_t>(size_, kMaxHeadersSize));
  // An empty image already has its zero wanted bytes, so the decision is made here, with no Offer
  // to trigger it.
  if (head_.Complete()) DecideDirectory();
}

ProgramSample ProgramSample::OfFile(File& file) {
  int64_t size = file.Size();
  std::string unreadable = "Cannot read \"" + file.Path() + "\"";
  if (size < 0) throw EReadError(unreadable);
  ProgramSample sample(file.Path(), size);
  std::vector<unsigned char> buffer;
  for (Wanted wanted = sample.NextWanted(); wanted.count > 0; wanted = sample.NextWanted()) {
    buffer.resize(wanted.count);
    // Qualified because the member ReadAt hides the free function.
    if (!kelvo::ReadAt(file, wanted.offset, buffer.data(), buffer.size()))
      throw EReadError(unreadable + ": it ends before its " + std::to_string(size) + " bytes");
    sample.Offer(wanted.offset, buffer.data(), buffer.size());
  }
  return sample;
}

ProgramSample::Wanted ProgramSample::NextWanted() const {
  for (const Part* part : {&head_, directory_ ? &*directory_ : nullptr})
    if (part && !part->Complete()) return {part->NextOffset(), part->wanted - part->bytes.size()};
  return {size_, 0};
}

void ProgramSample::Offer(int64_t offset, const unsigned char* data, size_t count) {
  Fill(head_, offset, data, count);
  // Comes before the directory's Fill because the offer that completes the headers may also hold
  // the directory's first bytes, which a source read once can't give again.
  if (head_.Complete() && !directory_decided_) DecideDirectory();
  if (directory_) Fill(*directory_, offset, data, count);
}

bool ProgramSample::ReadAt(int64_t offset, void* buffer, size_t count) {
  return Copy(head_, offset, buffer, count) ||
         (directory_ && Copy(*directory_, offset, buffer, count));
}

// Only bytes that continue the part are taken: an offer past its next
// missing byte leaves it incomplete.
void ProgramSample::Fill(Part& part, int64_t offset, const unsigned char* data, size_t count) {
  int64_t next = part.NextOffset();
  if (part.Complete() || offset > next || offset + static_cast<int64_t>(count) <= next) return;
  // With next at 100, 50 bytes offered from 80 lose their first 20, and at most 30 are appended.
  size_t skipped = static_cast<size_t>(next - offset);
  size_t taken = std::min(count - skipped, part.wanted - part.bytes.size());
  part.bytes.insert(part.bytes.end(), data + skipped, data + skipped + taken);
}

bool ProgramSample::Copy(const Part& part, int64_t offset, void* buffer, size_t count) {
  // The range must lie whole within one part; a read that runs past it fails rather than giving
  // fewer bytes.
  if (offset < part.offset || offset > part.NextOffset() ||
      count > static_cast<uint64_t>(part.NextOffset() - offset))
    return false;
  if (count > 0) std::memcpy(buffer, part.bytes.data() + (offset - part.offset), count);
  return true;
}

void ProgramSample::DecideDirectory() {
  // Set before parsing, so that an image with bad headers or no resources isn't parsed again at
  // each later offer.
  directory_decided_ = true;
  ResourceDirectoryPlace place;
  try {
    PeImage image = PeImage::Read(*this);
    if (!image.Directory(kResourceDirectory).Present()) return;
    place = ResourceDirectoryIn(image);
  } catch (const EBadImage&) {
    return;  // the check reads the headers again and tells what is wrong
  }
  Part directory;
  directory.offset = place.offset;
  directory.wanted = std::min<size_t>(place.size, kSampledDirectoryBytes);
  directory.bytes.reserve(directory.wanted);
  // What of it lies in the headers' bytes has passed already.
  Fill(directory, head_.offset, head_.bytes.data(), head_.bytes.size());
  directory_ = std::move(directory);
}

}  // namespace kelvo
