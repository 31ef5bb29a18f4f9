// Positions and sizes of windows, and their scaling with the display's DPI.
// Portable, so that layouts can be checked without a window.
#pragma once

namespace kelvo {

// The system's unit of layout: sizes are given for 96 DPI (100%).
inline constexpr int kDefaultDpi = 96;

struct Bounds {
  int left, top, width, height;
};

struct Extent {
  int width, height;
};

// `value` (for 96 DPI) at `dpi`, rounded to nearest with halves away from
// zero, as MulDiv(value, dpi, 96) does.
constexpr int ScaleForDpi(int value, int dpi) {
  long long product = static_cast<long long>(value) * dpi;
  long long half = kDefaultDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kDefaultDpi
                                       : -((-product + half) / kDefaultDpi));
}

constexpr Bounds ScaleForDpi(const Bounds& bounds, int dpi) {
  return {ScaleForDpi(bounds.left, dpi), ScaleForDpi(bounds.top, dpi),
          ScaleForDpi(bounds.width, dpi), ScaleForDpi(bounds.height, dpi)};
}

constexpr Extent ScaleForDpi(const Extent& extent, int dpi) {
  return {ScaleForDpi(extent.width, dpi), ScaleForDpi(extent.height, dpi)};
}

// `bounds` moved into `area` by as little as it takes, never made smaller:
// a window larger than the area stays whole, at the area's left or top
// edge, as Windows leaves one (its controls are laid out for its size).
constexpr Bounds MovedInside(const Bounds& bounds, const Bounds& area) {
  auto axis = [](int start, int length, int area_start, int area_length) {
    int last_start = area_start + area_length - length;
    if (start > last_start) start = last_start;
    return start < area_start ? area_start : start;
  };
  return {axis(bounds.left, bounds.width, area.left, area.width),
          axis(bounds.top, bounds.height, area.top, area.height), bounds.width, bounds.height};
}

}  // namespace kelvo
