/*
 * Turns patterns and system error codes into message text. OSErrorMessage and FileErrorMessage
 * share TrimmedSystemText and FormatText, and both Raise functions throw what OSErrorMessage
 * returns.
 */
#include "base/messages.h"

#include "base/exception.h"
#include "base/system.h"

namespace kelvo {

// By hand rather than with snprintf: under mingw-w64 that links its own
// printf, about 26 KiB of the setup program, for this one number.
std::string Hex(uint64_t value) {
  std::string digits;
  // The body runs once even for 0, giving "0x0"; 26 gives 'a', then '1' before it: "0x1a".
  do {
    digits.insert(digits.begin(), "0123456789abcdef"[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + digits;
}

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                       (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
    // A placeholder left without an argument is copied as it stands; surplus arguments are
    // dropped.
    if (placeholder && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string WithFinalStop(const std::string& text) {
  // Compared unsigned, so a last byte of 0x80 or more also gets a stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') return text + '.';
  return text;
}

std::string TrimmedSystemText(unsigned long code) {
  std::string text = SystemMessageText(code);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) < 0x21 || text.back() == '.'))
    text.pop_back();
  return text;
}

std::string OSErrorMessage(unsigned long code) {
  if (code == 0) return kOSCallFailed;
  return FormatText(kSystemError, {std::to_string(code), TrimmedSystemText(code)});
}

std::string FileErrorMessage(const char* pattern, const std::string& path, unsigned long code) {
  return FormatText(pattern, {FullPathName(path), TrimmedSystemText(code)});
}

void RaiseOSError(unsigned long code) { throw Exception(OSErrorMessage(code)); }

// The code is read before the message is built, as that work may change the last error.
void RaiseLastOSError() { RaiseOSError(LastErrorCode()); }

}  // namespace kelvo
