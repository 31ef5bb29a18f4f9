// A move-only owner of one system handle, declared in one line:
//
//   using KernelHandle = UniqueHandle<HANDLE, ::CloseHandle>;          // NULL when empty
//   using FileHandle = UniqueHandle<HANDLE, ::CloseHandle, -1>;        // INVALID_HANDLE_VALUE
//
// the handle's type, the function that releases it and the value that
// means "no handle" (0 unless given; pointers take it as their bit
// pattern). An API that returns its handle through an out-parameter fills
// the owner directly: `::OpenProcessToken(process, access, token.Receive())`.
// Releasing a handle keeps the thread's last error, so that a failure is
// still reported with its own code after the owners on its path closed.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "base/last_error.h"

namespace kelvo {

template <class T, auto Close, intptr_t InvalidValue = 0>
class UniqueHandle {
 public:
  using Type = T;
  static Type Invalid() {
    if constexpr (std::is_pointer_v<T>) {
      return reinterpret_cast<T>(InvalidValue);
    } else {
      return static_cast<T>(InvalidValue);
    }
  }

  UniqueHandle() = default;
  explicit UniqueHandle(Type handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Type Get() const { return handle_; }
  bool IsValid() const { return handle_ != Invalid(); }
  explicit operator bool() const { return IsValid(); }
  Type Release() { return std::exchange(handle_, Invalid()); }
  void Reset(Type handle = Invalid()) {
    if (IsValid()) {
      LastErrorKept kept;
      Close(handle_);
    }
    handle_ = handle;
  }
  // Releases the current handle and lends the place for an API's
  // out-parameter to fill.
  Type* Receive() {
    Reset();
    return &handle_;
  }

 private:
  Type handle_ = Invalid();
};

}  // namespace kelvo
