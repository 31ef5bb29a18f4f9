#include "tools/pack/zone_mark.h"

namespace kelvo {

// Files here have no Zone.Identifier stream to read or write.
std::optional<std::string> ReadZoneMark(const std::string& /*path*/) { return std::nullopt; }

void WriteZoneMark(const std::string& /*path*/, const std::string& /*mark*/,
                   const std::string& /*shown_path*/) {}

}  // namespace kelvo
