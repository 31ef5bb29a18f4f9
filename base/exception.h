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

// Only the failures that some caller tells apart have a type of their own;
// every other one is a plain Exception with its message (a system call's
// failure too: its code is in the message).

// A file could not be created (a temporary name taken moves on to the next).
class EFCreateError : public Exception {
  using Exception::Exception;
};
// Data ended early or could not be read (the container ends inside an entry).
class EReadError : public Exception {
  using Exception::Exception;
};
// A file could not be written, or put in the place of another; its message
// names the file (the container walker passes it on as it is).
class EWriteError : public Exception {
  using Exception::Exception;
};
// A compressed stream is corrupt.
class EZDecompressionError : public Exception {
  using Exception::Exception;
};

}  // namespace kelvo
