#include "setup/window_layout.h"

#include <gtest/gtest.h>

#include <array>

namespace kelvo {
namespace {

// MulDiv(v, dpi, 96) rounds to nearest, halves away from zero.
TEST(ScaleForDpi, RoundsAsMulDiv) {
  EXPECT_EQ(ScaleForDpi(11, 96), 11);
  EXPECT_EQ(ScaleForDpi(11, 120), 14);  // 13.75
  EXPECT_EQ(ScaleForDpi(17, 120), 21);  // 21.25
  EXPECT_EQ(ScaleForDpi(23, 144), 35);  // 34.5: the half goes up
  EXPECT_EQ(ScaleForDpi(-23, 144), -35);
  EXPECT_EQ(ScaleForDpi(13, 168), 23);  // 22.75
  EXPECT_EQ(ScaleForDpi(305, 192), 610);
}

struct Row {
  const char* what;
  Bounds at96;
  Bounds (*of)(const SetupLayout&);
};

Bounds ExtentBounds(const Extent& e) { return {0, 0, e.width, e.height}; }

// Each bound at each DPI is the 96-DPI one times the scale, rounded as
// MulDiv rounds; at 96 it is the window as it always was.
TEST(SetupLayout, EveryBoundScalesWithTheDpi) {
  const Row rows[] = {
      {"working client",
       {0, 0, 560, 73},
       [](const SetupLayout& l) { return ExtentBounds(l.working_client); }},
      {"ready client",
       {0, 0, 560, 113},
       [](const SetupLayout& l) { return ExtentBounds(l.ready_client); }},
      {"status label", {80, 12, 305, 37}, [](const SetupLayout& l) { return l.status_label; }},
      {"logo", {28, 5, 34, 35}, [](const SetupLayout& l) { return l.logo; }},
      {"md5 label", {81, 62, 23, 13}, [](const SetupLayout& l) { return l.md5_label; }},
      {"copy", {307, 59, 23, 22}, [](const SetupLayout& l) { return l.copy_button; }},
      {"install", {393, 58, 58, 23}, [](const SetupLayout& l) { return l.install_button; }},
      {"cancel", {458, 58, 51, 23}, [](const SetupLayout& l) { return l.cancel_button; }},
      {"bar", {0, 96, 560, 17}, [](const SetupLayout& l) { return l.progress_bar; }},
      {"fonts",
       {11, 15, 32, 0},
       [](const SetupLayout& l) {
         return Bounds{l.font_height, l.status_font_height, l.logo_icon_size, 0};
       }},
  };
  auto mul_div = [](int v, int dpi) { return (v * dpi + 48) / 96; };  // all positive here
  for (int dpi : {96, 120, 144, 168, 192}) {
    SetupLayout layout = SetupLayoutForDpi(dpi);
    for (const Row& row : rows) {
      Bounds got = row.of(layout);
      Bounds want = {mul_div(row.at96.left, dpi), mul_div(row.at96.top, dpi),
                     mul_div(row.at96.width, dpi), mul_div(row.at96.height, dpi)};
      SCOPED_TRACE(testing::Message() << row.what << " at " << dpi << " DPI");
      EXPECT_EQ(got.left, want.left);
      EXPECT_EQ(got.top, want.top);
      EXPECT_EQ(got.width, want.width);
      EXPECT_EQ(got.height, want.height);
    }
  }
}

TEST(SetupLayout, SomeBoundsSpelledOut) {
  SetupLayout at144 = SetupLayoutForDpi(144);
  EXPECT_EQ(at144.ready_client.width, 840);
  EXPECT_EQ(at144.ready_client.height, 170);   // 169.5
  EXPECT_EQ(at144.install_button.left, 590);   // 589.5
  EXPECT_EQ(at144.install_button.height, 35);  // 34.5
  SetupLayout at120 = SetupLayoutForDpi(120);
  EXPECT_EQ(at120.status_font_height, 19);  // 18.75
  EXPECT_EQ(at120.progress_bar.top, 120);
  EXPECT_EQ(at120.working_client.height, 91);  // 91.25
  // The bar stays at the bottom of the ready client area at every scale
  // that keeps its 96-DPI proportions exact.
  SetupLayout at192 = SetupLayoutForDpi(192);
  EXPECT_EQ(at192.progress_bar.top + at192.progress_bar.height, at192.ready_client.height);
}

TEST(PicturePercentForDpi, TheLargestPictureNotAboveTheScale) {
  const struct {
    int dpi, percent;
  } cases[] = {{72, 100},  {96, 100},  {119, 100}, {120, 125}, {143, 125},
               {144, 150}, {168, 175}, {191, 175}, {192, 200}, {288, 200}};
  for (const auto& c : cases) EXPECT_EQ(PicturePercentForDpi(c.dpi), c.percent) << c.dpi;
}

// The resources of a picture follow each other from 100% up, one per scale.
TEST(PictureScaleIndex, CountsTheScalesBelow) {
  const struct { int percent, index; } cases[] = {{100, 0}, {125, 1}, {150, 2}, {175, 3}, {200, 4}};
  for (const auto& c : cases) EXPECT_EQ(PictureScaleIndex(c.percent), c.index) << c.percent;
}

TEST(MovedInside, MovesByAsLittleAsItTakesAndNeverShrinks) {
  const Bounds area = {0, 0, 1024, 738};  // a 1024 x 768 screen's work area
  const struct {
    Bounds window, placed;
  } cases[] = {
      {{100, 100, 568, 140}, {100, 100, 568, 140}},  // inside: stays
      {{700, 700, 568, 140}, {456, 598, 568, 140}},  // past the right and bottom
      {{-50, -20, 568, 140}, {0, 0, 568, 140}},      // past the left and top
      {{200, 100, 1136, 280}, {0, 100, 1136, 280}},  // 200% on this screen: whole, at the left
      {{-300, 600, 1136, 900}, {0, 0, 1136, 900}},   // larger both ways
  };
  for (const auto& c : cases) {
    Bounds placed = MovedInside(c.window, area);
    EXPECT_EQ((std::array{placed.left, placed.top, placed.width, placed.height}),
              (std::array{c.placed.left, c.placed.top, c.placed.width, c.placed.height}))
        << c.window.left << "," << c.window.top << " " << c.window.width << "x" << c.window.height;
  }
}

}  // namespace
}  // namespace kelvo
