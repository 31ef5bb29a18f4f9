// The payload embedded in the program: resource type "dat", name "Marlune".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvo {

inline constexpr char kPayloadResourceType[] = "dat";
inline constexpr char kPayloadResourceName[] = "Marlune";
inline constexpr wchar_t kPayloadResourceTypeW[] = L"dat";
inline constexpr wchar_t kPayloadResourceNameW[] = L"Marlune";

// A read-only view of the payload's bytes; valid while the program runs.
struct PayloadView {
  const void* data = nullptr;
  size_t size = 0;
};

// Finds and loads the payload in the program's own module.
// Raises Exception ("Resource Marlune not found"). Windows only.
PayloadView LocatePayload();

// The payload's bytes where they lie in a file: `size` bytes from `offset`.
struct PayloadInFile {
  std::string path;
  int64_t offset = -1;  // -1: not found in the file
  int64_t size = 0;
};

// Where the located `payload` lies in the program's own file `program_path`.
// Read from there, its bytes come from the system's file cache; read through
// the module's image, Wine brings each page in slowly. Offset -1 when it
// lies in none of the image's section data. Windows only.
PayloadInFile PayloadFileRange(const PayloadView& payload, const std::string& program_path);

// Observer of the container file's writing; called on the writing's thread.
struct WriteProgress {
  virtual ~WriteProgress() = default;
  virtual void BytesWritten(int64_t count) = 0;
  // Asked once per piece; true ends the writing.
  virtual bool StopRequested() = 0;
};

// Writes `payload` whole to `container_path` in pieces, replacing an
// existing file, so that `progress` sees it advance and can stop it. Raises
// EFCreateError, or EWriteError when a write falls short (what was written
// stays); a stopped writing removes its unfinished file and raises
// Exception (kOperationAborted).
void WritePayloadContainer(const PayloadView& payload, const std::string& container_path,
                           WriteProgress& progress);
// The same, read from where the payload lies in a file. Raises Exception
// when it cannot be opened, EReadError when the file ends early.
void WritePayloadContainer(const PayloadInFile& payload, const std::string& container_path,
                           WriteProgress& progress);

}  // namespace kelvo
