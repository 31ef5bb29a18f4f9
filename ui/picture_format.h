// The format of the pictures a PictureButton shows, which the setup
// program's build writes (setup/res/make_pictures.py) and the button reads
// (picture_button.cc); both follow what is written here.
//
// A picture is an RCDATA resource (a .zdib file before the resource
// compiler takes it):
//   - 4 bytes: the uncompressed size, little endian;
//   - one zlib stream of a packed device-independent bitmap: a
//     BITMAPINFOHEADER (40 bytes; 24 bits per pixel, BI_RGB, a positive
//     height) and the rows, bottom one first, 3 bytes per pixel (blue,
//     green, red), each row padded with zeros to a multiple of 4 bytes.
// The bottom-left pixel's colour is transparent: every pixel of that
// colour shows the form's background (in high contrast, the scheme's).
// A picture is drawn for one DPI; a window of a higher DPI scales it.
#pragma once

#include <cstddef>

namespace kelvo {

// The bytes before the zlib stream: the uncompressed size.
inline constexpr std::size_t kPictureSizeFieldBytes = 4;

}  // namespace kelvo
