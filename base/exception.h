// Failures of the system: every error is an Exception that carries the text
// shown to (or dropped for) the user.
#pragma once

#include <exception>
#include <string>

namespace kelvo {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// An operating-system call failed; carries the system's error code.
class EOSError : public Exception {
 public:
  EOSError(unsigned long code, std::string message)
      : Exception(std::move(message)), code_(code) {}
  unsigned long Code() const { return code_; }

 private:
  unsigned long code_;
};

// Work given up on request (the program is closing).
class EAbort : public Exception { using Exception::Exception; };
class EOutOfMemory : public Exception { using Exception::Exception; };
class EInOutError : public Exception { using Exception::Exception; };
class EResNotFound : public Exception { using Exception::Exception; };
class EStreamError : public Exception { using Exception::Exception; };
class EFileStreamError : public EStreamError { using EStreamError::EStreamError; };
class EFCreateError : public EFileStreamError { using EFileStreamError::EFileStreamError; };
class EFOpenError : public EFileStreamError { using EFileStreamError::EFileStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
// A compressed stream is corrupt.
class EZDecompressionError : public Exception { using Exception::Exception; };
// A container entry that must not be unpacked (bad header field or name).
class EInvalidEntry : public Exception { using Exception::Exception; };

}  // namespace kelvo
