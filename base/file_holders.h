// Who holds a file open, as the system names them, for the failure that
// gave up waiting on that hold.
#pragma once

#include <string>

namespace kelvo {

// Adds a holder of a file to `list` ("NAME (ID)", after ", " when the list
// has some already): a program by its name, a service by its display name
// (`app_name`), or by its short name when it has none; by its process ID
// alone when it has no name.
void AddHolder(std::string& list, const std::string& app_name,
               const std::string& service_short_name, unsigned long process_id);

// `message`, a failure that gave up on another program's hold, with one
// line more naming the holders of `list` ("In use by: NAME (ID), ...");
// `message` as it is when the list is empty. The first line keeps the full
// stop that the error box would have added to it.
std::string WithHolders(const std::string& message, const std::string& list);

// The list of the holders of `path` as the Restart Manager names them,
// loaded from System32 when needed; empty where it is missing, fails or
// names nobody. Windows only.
std::string RestartManagerHolders(const std::string& path);

}  // namespace kelvo
