#include "payload/entry_names.h"

#include <algorithm>
#include <numeric>

#include "base/messages.h"
#include "payload/container_messages.h"
#include "payload/name_case.h"

namespace kelvo {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Windows drops trailing dots and spaces from path components, so "..",
// ". ." and "... " all climb; any component of only dots and spaces with
// two dots or more is refused.
bool IsClimbingComponent(const std::string& component) {
  return std::count(component.begin(), component.end(), '.') >= 2 &&
         component.find_first_not_of(". ") == std::string::npos;
}

// The bytes of the UTF-8 sequence that starts with `lead`; 0 when no valid
// sequence starts with it.
int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // a continuation byte, or an overlong 2-byte form
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

// The UTF-16 units of `text`; false when it is not valid UTF-8 (overlong
// forms, surrogates and values past U+10FFFF are not).
bool DecodeUtf8(const std::string& text, std::u16string* units) {
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = Utf8SequenceLength(lead);
    if (length == 0 || i + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    if (code >= 0x10000) {
      units->push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units->push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return true;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string UpperAsciiWithBackslashes(std::string text) {
  text = UpperAscii(std::move(text));
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Names as Windows compares them, '/' read as '\'. A name that is not
// valid UTF-8 has no UTF-16 form to compare: its ASCII letters alone are
// folded, and it sorts after every valid name.
int CompareAsWindows(const std::string& a, const std::string& b) {
  std::string upper_a = UpperAsciiWithBackslashes(a), upper_b = UpperAsciiWithBackslashes(b);
  std::u16string units_a, units_b;
  bool valid_a = DecodeUtf8(upper_a, &units_a), valid_b = DecodeUtf8(upper_b, &units_b);
  if (valid_a && valid_b) return CompareUnitsIgnoringCase(units_a, units_b);
  if (valid_a != valid_b) return valid_a ? -1 : 1;
  return upper_a.compare(upper_b);
}

}  // namespace

std::string EntryNameCollision::Message() const {
  return "Entries " + std::to_string(first_index) + " \"" + first_name + "\" and " +
         std::to_string(second_index) + " \"" + second_name +
         "\" are one file on Windows; unpacking keeps the later one";
}

bool NamesOneFile(const std::string& a, const std::string& b) {
  return CompareAsWindows(a, b) == 0;
}

// A sort rather than a std::map: the setup program links this file for its
// other rules, and a map would bring libstdc++'s tree code along. The sort
// is stable, so each run of one file's names starts with the earliest.
std::vector<EntryNameCollision> FindEntryNameCollisions(const std::vector<std::string>& names) {
  std::vector<int> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return CompareAsWindows(names[a], names[b]) < 0; });
  std::vector<EntryNameCollision> collisions;
  for (size_t i = 1, first = 0; i < order.size(); ++i) {
    int a = order[first], b = order[i];
    if (CompareAsWindows(names[a], names[b]) != 0) {
      first = i;
      continue;
    }
    collisions.push_back({a + 1, names[a], b + 1, names[b]});
  }
  std::sort(collisions.begin(), collisions.end(),
            [](const EntryNameCollision& x, const EntryNameCollision& y) {
              return x.second_index < y.second_index;
            });
  return collisions;
}

namespace {

constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL"};
constexpr const char* kNumberedDeviceNames[] = {"COM", "LPT"};

// Windows opens a device for these names wherever they stand and whatever
// follows their first dot: "nul.txt" and "Com1 .log" are devices too.
bool IsDeviceName(const std::string& component) {
  std::string stem = UpperAscii(component.substr(0, component.find('.')));
  stem.erase(stem.find_last_not_of(' ') + 1);
  for (const char* device : kDeviceNames)
    if (stem == device) return true;
  for (const char* device : kNumberedDeviceNames)
    if (stem.size() == 4 && stem.compare(0, 3, device) == 0 && stem[3] >= '1' && stem[3] <= '9')
      return true;
  return false;
}

std::string ShownByte(char c) {
  if (c == '\0') return "\\0";
  if (static_cast<unsigned char>(c) < 0x20) {
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("\\x") + kHex[(c >> 4) & 0xF] + kHex[c & 0xF];
  }
  return std::string(1, c);
}

// Why one path component of an entry name is no plain file name in a
// Windows folder; empty when it is one.
std::string ComponentProblem(const std::string& component) {
  if (IsClimbingComponent(component)) return kUnsafeEntryNameReason;
  if (IsDeviceName(component)) return kDeviceEntryNameReason;
  for (char c : component) {
    if (c == ':') return kStreamEntryNameReason;
    if (static_cast<unsigned char>(c) < 0x20 || std::string("<>\"|?*").find(c) != std::string::npos)
      return FormatText(kForbiddenCharacterReason, {ShownByte(c)});
  }
  bool only_dots = component.find_first_not_of('.') == std::string::npos;
  if (!component.empty() && !only_dots && (component.back() == '.' || component.back() == ' '))
    return kTrailingDotEntryNameReason;
  return {};
}

}  // namespace

std::string EntryNameProblem(const std::string& name) {
  if (name.empty()) return {};  // the system refuses it when creating the file
  if (name.find('\0') != std::string::npos) return kUnsafeEntryNameReason;
  if (IsSeparator(name[0])) return kUnsafeEntryNameReason;                // root or UNC
  if (name.size() >= 2 && name[1] == ':') return kUnsafeEntryNameReason;  // drive
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    std::string problem = ComponentProblem(name.substr(start, i - start));
    if (!problem.empty()) return problem;
    start = i + 1;
  }
  return {};
}

bool IsSafeEntryName(const std::string& name) { return EntryNameProblem(name).empty(); }

std::string UnsafeEntryNameMessage(const std::string& name) {
  std::string shown;
  for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
  std::string problem = EntryNameProblem(name);
  return FormatText(kEntryNameRefused, {shown, problem.empty() ? kUnsafeEntryNameReason : problem});
}

}  // namespace kelvo
