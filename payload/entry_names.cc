#include "payload/entry_names.h"

#include <map>

namespace kelvo {
namespace {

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

std::vector<EntryNameCollision> FindEntryNameCollisions(const std::vector<std::string>& names) {
  std::vector<EntryNameCollision> collisions;
  std::map<std::string, int> first_by_key;
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    auto [found, inserted] = first_by_key.emplace(WindowsKey(names[i]), i);
    if (!inserted)
      collisions.push_back({found->second + 1, names[found->second], i + 1, names[i]});
  }
  return collisions;
}

}  // namespace kelvo
