// Plain text on the system clipboard.
#pragma once

#include <windows.h>

#include <string>

namespace kelvo {

// Empties the clipboard and puts `text` on it as CF_TEXT. Raises
// Exception("Cannot open clipboard") when the clipboard cannot be opened
// within a second (another program may hold it for a moment).
void SetClipboardText(HWND owner, const std::string& text);

}  // namespace kelvo
