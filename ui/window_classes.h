// The window classes of the kit's own windows, stable so that test drivers
// can find them.
#pragma once

namespace kelvo {

// The zero-size application window that carries the title for the task bar.
inline constexpr wchar_t kApplicationWindowClass[] = L"TApplication";
// A button drawn from a picture (PictureButton).
inline constexpr wchar_t kPictureButtonClass[] = L"TPictureButton";

}  // namespace kelvo
