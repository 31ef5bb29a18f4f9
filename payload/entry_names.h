// The rules for entry names: what cannot be unpacked as the file it names,
// and names that are different in a container but one file on the system
// that unpacks it.
#pragma once

#include <string>
#include <vector>

namespace kelvo {

// Why `name` cannot be unpacked as the file it names, in words that follow
// "Entry name "...""; empty when it can. Refused: names that leave the
// target directory (absolute, a drive, UNC, a ".." component), a NUL byte
// (the system would end the name there), and what Windows reads as
// something else than a plain file: device names (CON, NUL, COM1, ...,
// also with an extension), a ':' (a stream of another file), one of <>"|?*
// or a control character, a component ending in a dot or a space.
std::string EntryNameProblem(const std::string& name);
bool IsSafeEntryName(const std::string& name);

// The refusal of an unsafe `name` with its reason, a NUL byte shown as \0.
std::string UnsafeEntryNameMessage(const std::string& name);

// Two entries whose names name one file on Windows, which reads '/' as '\'
// and compares names as payload/name_case.h says. Names that are not valid
// UTF-8 are told apart by all but the case of their ASCII letters.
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
