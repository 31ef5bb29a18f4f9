// Entry names that are different in a container but one file on the
// system that unpacks it.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

// Two entries whose names name one file on Windows, which compares names
// without regard to case and reads '/' as '\'.
struct EntryNameCollision {
  int first_index = 0;  // 1-based, in container order
  std::string first_name;
  int second_index = 0;
  std::string second_name;
  // "Entries 1 "a.txt" and 3 "A.TXT" are one file on Windows; unpacking keeps the later one"
  std::string Message() const;
};

// Every pair of colliding names, each later name paired with the first
// name it collides with.
std::vector<EntryNameCollision> FindEntryNameCollisions(const std::vector<std::string>& names);

// The same comparison for one pair of names.
bool NamesOneFile(const std::string& a, const std::string& b);

}  // namespace kelvo
