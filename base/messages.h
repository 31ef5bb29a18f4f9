// The system's own texts, byte for byte, and the helpers that fill them in.
#pragma once

#include <cstdint>
#include <string>

namespace kelvo {

inline constexpr char kResourceNotFound[] = "Resource %s not found";
inline constexpr char kCannotCreateFile[] = "Cannot create file \"%s\". %s";
inline constexpr char kCannotOpenFile[] = "Cannot open file \"%s\". %s";
inline constexpr char kCannotWriteFile[] = "Cannot write file \"%s\". %s";
inline constexpr char kCannotReplaceFile[] = "Cannot replace file \"%s\". %s";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kStreamWriteError[] = "Stream write error";
inline constexpr char kUnableToCreateDirectory[] = "Unable to create directory";
inline constexpr char kOutOfMemory[] = "Out of memory";
inline constexpr char kOperationAborted[] = "Operation aborted";
inline constexpr char kDecompressionError[] = "Error";
inline constexpr char kSystemError[] = "System Error.  Code: %d.\r\n%s";
inline constexpr char kOSCallFailed[] = "A call to an OS function failed";
inline constexpr char kNotReplaceable[] =
    "Cannot replace \"%s\": it exists and is not a regular file";
inline constexpr char kFileGrewWhileRead[] =
    "File \"%s\" changed while it was read: it holds more than the %s bytes it had when opened";
inline constexpr char kNotRegularFile[] = "Cannot read \"%s\": it is %s, not a regular file";
inline constexpr char kCannotStartThread[] = "Cannot start a thread. %s";
// The start of the line that names the holders below a failure that gave up
// on other programs' hold ("In use by: NAME (ID), ...").
inline constexpr char kInUseBy[] = "In use by: ";

// Replaces each "%s" or "%d" of `pattern`, in order, by the next argument.
// Unlike printf, an argument's own '%' characters are copied as they are.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);

// `text` as the error box shows it: a full stop is added after a last
// character that sorts after '.' (a letter, a quote), none after one that
// does not ('.', ')').
std::string WithFinalStop(const std::string& text);

// "0x1a2b", for offsets in messages.
std::string Hex(uint64_t value);

// The system's text for `code`, with trailing bytes below 0x21 and trailing
// full stops removed; empty when the system has none.
std::string TrimmedSystemText(unsigned long code);

// "System Error.  Code: N.\r\n<text>", or the generic text for code 0.
std::string OSErrorMessage(unsigned long code);

// Raises Exception for `code`, with OSErrorMessage(code) as its message.
[[noreturn]] void RaiseOSError(unsigned long code);

// The same for the calling thread's last failed system call.
[[noreturn]] void RaiseLastOSError();

// `pattern` (kCannotCreateFile, kCannotOpenFile, ...) filled with the full path
// of `path` and the system's text for `code`.
std::string FileErrorMessage(const char* pattern, const std::string& path, unsigned long code);

}  // namespace kelvo
