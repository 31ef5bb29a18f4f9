// Who holds a file open, as the system names them, for the failure that
// gave up waiting on that hold.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvo {

// A program or service that holds a file open.
struct FileHolder {
  std::string app_name;            // a program's name; a service's display name
  std::string service_short_name;  // empty for a program
  unsigned long process_id = 0;
};

// The holders of the file `path`; none when the system cannot tell.
using HolderNames = std::function<std::vector<FileHolder>(const std::string& path)>;

// `message`, a failure on `path` that gave up on another program's hold,
// with one line more naming the holders that `holders` names ("In use by:
// NAME (ID), ..."); `message` as it is when it names none. The first line
// keeps the full stop that the error box would have added to it.
std::string WithHolders(const std::string& message, const std::string& path,
                        const HolderNames& holders);

// The holders of `path` as the Restart Manager names them, loaded from
// System32 when needed; none where it is missing, fails or names nobody.
// Windows only.
std::vector<FileHolder> RestartManagerHolders(const std::string& path);

}  // namespace kelvo
