// The standard library's error throwers for the setup program, in place of
// libstdc++'s. Its own versions live in one archive member that constructs
// std::logic_error and friends, whose message is a copy-on-write string:
// linking them pulls in the whole old string ABI, the new one beside it and
// std::random_device, about 80 KiB of a 180 KiB program.
//
// These throw the same std::bad_alloc and std::bad_array_new_length, and
// for the library's checks (length, null string, position) an exception
// with the same what() text. The setup program meets those only as
// std::exception or catch (...), so it behaves as before. A program that
// catches std::length_error, std::logic_error or std::out_of_range by name
// must not link this file: the test stub_catches fails when code the setup
// program links refers to one of those types. Should the link ever need
// another thrower of libstdc++'s set, it reports a second definition of
// these names.
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace __gnu_cxx {
// libstdc++'s formatter for its out-of-range messages (%s, %zu, %%).
int __snprintf_lite(char* buffer, std::size_t size, const char* format, va_list args);
}  // namespace __gnu_cxx

namespace {

class LibraryCheckFailed : public std::exception {
 public:
  explicit LibraryCheckFailed(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }

void __throw_bad_array_new_length() { throw bad_array_new_length(); }

void __throw_length_error(const char* message) { throw LibraryCheckFailed(message); }

void __throw_logic_error(const char* message) { throw LibraryCheckFailed(message); }

void __throw_out_of_range_fmt(const char* format, ...) {
  // As libstdc++ does: room for two numbers and a short name.
  std::string message(std::strlen(format) + 512, '\0');
  va_list args;
  va_start(args, format);
  int length = __gnu_cxx::__snprintf_lite(&message[0], message.size(), format, args);
  va_end(args);
  message.resize(length);
  throw LibraryCheckFailed(std::move(message));
}

}  // namespace std
