/*
 * Hands text to stdio by length, so embedded NUL bytes survive.
 */
#include "tools/pack/console.h"

namespace kelvo {

void WriteText(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace kelvo
