// How an unpacking ended, for tests that compare many outcomes in tables:
// finished, or the message of the error that ended it.
#pragma once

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

}  // namespace kelvo
