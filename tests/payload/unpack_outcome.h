// How an unpacking ended, for tests that compare many outcomes in tables:
// finished, or the message of the error that ended it.
#pragma once

#include <filesystem>
#include <string>

#include "base/exception.h"
#include "payload/container.h"

namespace kelvo {

struct UnpackResult {
  bool finished = true;
  std::string error;  // the error's message when not finished
};

template <class... Args>
UnpackResult Unpacked(const Args&... args) {
  try {
    UnpackContainer(args...);
    return {};
  } catch (const Exception& error) {
    return {false, error.Message()};
  }
}

// The container file `path` unpacked as the setup program unpacks its
// payload, the whole file being the container.
inline UnpackResult UnpackedFile(const std::string& path, const std::string& target_dir,
                                 UnpackProgress* progress = nullptr) {
  std::error_code missing;
  auto size = static_cast<int64_t>(std::filesystem::file_size(path, missing));
  return Unpacked(PayloadInFile{path, 0, missing ? 0 : size}, target_dir, progress);
}

}  // namespace kelvo
