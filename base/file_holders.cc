#include "base/file_holders.h"

#include "base/messages.h"

namespace kelvo {
namespace {

// "NAME (ID)": a service by its display name, or its short name when it
// has none; the process ID alone when the system gives no name.
std::string HolderText(const FileHolder& holder) {
  const std::string& name = holder.app_name.empty() ? holder.service_short_name : holder.app_name;
  std::string id = std::to_string(holder.process_id);
  return name.empty() ? id : name + " (" + id + ")";
}

}  // namespace

std::string WithHolders(const std::string& message, const std::string& path,
                        const HolderNames& holders) {
  std::vector<FileHolder> named = holders ? holders(path) : std::vector<FileHolder>{};
  if (named.empty()) return message;
  std::string list;
  for (const FileHolder& holder : named) {
    if (!list.empty()) list += ", ";
    list += HolderText(holder);
  }
  return WithFinalStop(message) + "\r\n" + FormatText(kInUseBy, {list});
}

}  // namespace kelvo
