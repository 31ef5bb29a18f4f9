// The payload container: a count of entries, each a name, a size and one
// zlib stream, integers 32-bit signed little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/file.h"
#include "payload/container_progress.h"
#include "payload/container_walker.h"
#include "payload/payload.h"

namespace kelvo {

// Observer of the unpacking's progress, for the container tool and the
// setup program. Called on the unpacking's thread.
struct UnpackProgress : ContainerProgress {
  // The entry's file has just taken its real name `path`, whole (it was
  // written beside it under a temporary name), and is no longer open here;
  // `file` is its identity there, taken while the unpacking still had it open.
  virtual void EntryPlaced(const std::string& /*path*/, const FileIdentity& /*file*/) {}
  // Bytes of the container consumed so far, after each piece.
  virtual void ContainerConsumed(int64_t /*bytes*/) {}
  // Asked once per piece; true ends the unpacking like an error and
  // removes the unfinished entry's file.
  virtual bool StopRequested() { return false; }
};

// The setup program's unpacking: every entry of the container where it lies
// in a file (the payload in the program's own file, read apart from whoever
// writes install.dat) into `target_dir`, creating the directory with its
// parents when missing. Each entry is written to a temporary file beside
// its target and takes the target's name only when whole, so no file is
// ever left half written under an entry's name; a link with that name is
// replaced, never written through. An entry that would replace the
// container file beside the entries (install.dat) or the running program is
// refused. The first error ends the unpacking and is raised as an Exception
// with the message the user sees (lack of memory as "Out of memory");
// entries placed before it stay.
void UnpackContainer(const PayloadInFile& container, const std::string& target_dir,
                     UnpackProgress* progress);
// The same from a container held whole in memory (the mapped payload, where
// it cannot be found in the program's file).
void UnpackContainer(const PayloadView& container, const std::string& target_dir,
                     UnpackProgress* progress);

// Called for each entry's file once the whole container has decoded and
// before any entry takes its place: `written` is the file, whole, under its
// temporary name beside `target`. Raising ends the unpacking as a fault
// does, with nothing placed.
using BeforePlacing = std::function<void(const std::string& written, const std::string& target)>;

// The container tool's unpacking of the container in `range` of `file` (a
// container file or a setup program's payload): the range must be a
// container to its last byte (nothing may follow the last entry), and no
// entry takes its place in `target_dir` unless all of them decoded whole; a
// failure leaves the directory's files as they were. Raises Exception
// naming the entry and the offset of a fault. `before_placing`, when given,
// finishes each entry's file (the Windows tool gives it the input's mark of
// the web); the setup program's unpacking has no such step.
void UnpackWholeContainer(File& file, const ContainerRange& range, const std::string& target_dir,
                          UnpackProgress* progress, const BeforePlacing& before_placing = {});

}  // namespace kelvo
