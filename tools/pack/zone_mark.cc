#include "tools/pack/zone_mark.h"

#include <cstdio>

#include "base/exception.h"
#include "tools/pack/console.h"

namespace kelvo {

BeforePlacing CarryZoneMark(const std::string& input) {
  std::optional<std::string> mark = ReadZoneMark(input);
  if (!mark) return {};
  // Written on the temporary: the rename that puts it in place takes the
  // file's streams along, so the file never stands there unmarked.
  return [mark = std::move(*mark)](const std::string& written, const std::string& target) {
    try {
      WriteZoneMark(written, mark, target);
    } catch (const Exception& error) {
      WriteText(stderr, "kelvo-pack: warning: " + error.Message() +
                            "; the file is unpacked without the mark of the web\n");
    }
  };
}

}  // namespace kelvo
