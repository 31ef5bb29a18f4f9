// The mark of the web: the Zone.Identifier stream that browsers, mail
// programs and archivers give a file from elsewhere, and that Windows'
// reputation check reads when the file is run. unpack carries the input's
// mark to every file it writes, as archivers do, so that the installer
// taken out of a downloaded setup program is checked as the program would
// have been. Only the Windows tool: POSIX files carry no such stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "payload/container.h"

namespace kelvo {

// A mark is a few lines of text; a larger stream is no mark.
inline constexpr size_t kMaxZoneMarkBytes = 64 * 1024;

// The bytes of `path`'s mark; none when it has none or its volume keeps no
// streams (always on POSIX). Raises Exception naming the file when the mark
// cannot be read or is larger than kMaxZoneMarkBytes.
std::optional<std::string> ReadZoneMark(const std::string& path);

// Gives `path` the mark `mark` (nothing on POSIX). Raises Exception naming
// `shown_path`, the file `path` stands in for, and the system's reason.
void WriteZoneMark(const std::string& path, const std::string& mark, const std::string& shown_path);

// The step that gives each unpacked file the mark of `input`, read now;
// none when `input` has no mark. A mark that cannot be written is a warning
// on stderr, not a failure: the file is unpacked all the same.
BeforePlacing CarryZoneMark(const std::string& input);

}  // namespace kelvo
