// Matching the executable names that the process list reports against the
// name of a program to end. Byte-exact rules, the same on every system.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo {

// The text of a fixed-size name field: the bytes before the first NUL, or
// all `capacity` bytes when the field holds none.
template <class Char>
std::basic_string<Char> TextBeforeNul(const Char* field, size_t capacity) {
  size_t length = 0;
  while (length < capacity && field[length] != Char()) ++length;
  return std::basic_string<Char>(field, length);
}

// `text` with 'a'..'z' turned into 'A'..'Z'. Every other byte, including
// those of accented letters, stays as it is, whatever the locale.
std::string AsciiUpper(const std::string& text);

// True when `exe_name` is the program `target`: either its file-name part or
// the whole of it equals `target`, ASCII letter case ignored. `target` is
// compared as given, never reduced to its own file-name part.
bool ImageNameMatches(const std::string& exe_name, const std::string& target);

}  // namespace kelvo
