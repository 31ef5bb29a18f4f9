#include "payload/entry_names.h"

#include <algorithm>
#include <utility>

#include "base/messages.h"
#include "payload/container_messages.h"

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


// ASCII letters only: enough for the names publishers give, and never a
// false collision.
std::string WindowsKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return key;
}

}  // namespace

std::string EntryNameCollision::Message() const {
  return "Entries " + std::to_string(first_index) + " \"" + first_name + "\" and " +
         std::to_string(second_index) + " \"" + second_name +
         "\" are one file on Windows; unpacking keeps the later one";
}

bool NamesOneFile(const std::string& a, const std::string& b) {
  return WindowsKey(a) == WindowsKey(b);
}

// Sorted keys rather than a std::map: the setup program links this file
// for its other rules, and a map would bring libstdc++'s tree code along.
std::vector<EntryNameCollision> FindEntryNameCollisions(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int>> keyed;  // key, place
  for (int i = 0; i < static_cast<int>(names.size()); ++i) keyed.emplace_back(WindowsKey(names[i]), i);
  std::sort(keyed.begin(), keyed.end());
  std::vector<EntryNameCollision> collisions;
  for (size_t i = 1, first = 0; i < keyed.size(); ++i) {
    if (keyed[i].first != keyed[first].first) {
      first = i;
      continue;
    }
    int a = keyed[first].second, b = keyed[i].second;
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

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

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
  if (IsSeparator(name[0])) return kUnsafeEntryNameReason;              // root or UNC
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
