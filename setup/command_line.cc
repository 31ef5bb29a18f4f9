#include "setup/command_line.h"

namespace kelvo {
namespace {

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Reads the argument starting at `position` (after separators) into
// `argument` and returns the position after it.
size_t NextArgument(const std::string& text, size_t position, std::string* argument) {
  while (position < text.size() && IsSeparator(text[position])) ++position;
  argument->clear();
  bool quoted = false;
  for (; position < text.size(); ++position) {
    char c = text[position];
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && IsSeparator(c)) {
      break;
    } else {
      *argument += c;
    }
  }
  return position;
}

}  // namespace

std::string ArgumentOf(const std::string& command_line, int index) {
  // A NUL ends the text, as it ends the system's command line.
  std::string text = command_line.substr(0, command_line.find('\0'));
  std::string argument;
  size_t position = 0;
  for (int i = 0; i <= index; ++i) position = NextArgument(text, position, &argument);
  return argument;
}

}  // namespace kelvo
