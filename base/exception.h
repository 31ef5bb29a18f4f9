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

// Only the failures that some caller tells apart have a type of their own;
// every other one is a plain Exception with its message.

// Work given up on request (the program is closing).
class EAbort : public Exception { using Exception::Exception; };
// A file could not be created (a temporary name taken moves on to the next).
class EFCreateError : public Exception { using Exception::Exception; };
// A file could not be opened.
class EFOpenError : public Exception { using Exception::Exception; };
// Data ended early or could not be read (the container ends inside an entry).
class EReadError : public Exception { using Exception::Exception; };
// A write fell short; its message names the file (the walker passes it on).
class EWriteError : public Exception { using Exception::Exception; };
// A compressed stream is corrupt.
class EZDecompressionError : public Exception { using Exception::Exception; };

}  // namespace kelvo
