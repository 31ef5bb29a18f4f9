/*
 * Builds the holders' text in two steps: AddHolder grows one list call by call, and WithHolders
 * puts it under the failure's message.
 */
#include "base/file_holders.h"

#include "base/messages.h"

namespace kelvo {

void AddHolder(std::string& list, const std::string& app_name,
               const std::string& service_short_name, unsigned long process_id) {
  const std::string& name = app_name.empty() ? service_short_name : app_name;
  if (!list.empty()) list += ", ";
  // The separator is already in place, so the bare ID can follow it directly.
  if (name.empty()) {
    list += std::to_string(process_id);
    return;
  }
  list += name;
  list += " (";
  list += std::to_string(process_id);
  list += ')';
}

std::string WithHolders(const std::string& message, const std::string& list) {
  if (list.empty()) return message;
  std::string text = WithFinalStop(message);
  text += "\r\n";
  text += kInUseBy;
  text += list;
  return text;
}

}  // namespace kelvo
