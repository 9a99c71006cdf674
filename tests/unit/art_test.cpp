// Checks the generated artwork in data/images against the game's layout and
// readability needs: exact sizes for the fixed draw positions, pictures
// that stay distinguishable without colour vision, and text contrast where
// the game draws its run-time text over the background.

#include "app/globals.h"
#include "assets/layout.h"
#include "assets/sprite_store.h"
#include "assets/texts.h"
#include "support/image.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifndef MORVADEL_DATA_DIR
#error "MORVADEL_DATA_DIR must be defined as the absolute path of the data/ folder"
#endif

namespace {

bool allegroReady() {
  static const bool ok = al_init() && al_init_image_addon();
  return ok;
}

// Loads data/<rel> with straight alpha; an empty image if it cannot be read.
Image load(const std::string& rel) {
  if (!allegroReady()) return {};
  const std::string path = std::string(MORVADEL_DATA_DIR) + "/" + rel;
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP* b = al_load_bitmap_flags(path.c_str(), ALLEGRO_NO_PREMULTIPLIED_ALPHA);
  const Image img = Image::of(b);
  if (b) al_destroy_bitmap(b);
  return img;
}

double linear(double c8) {
  double c = c8 / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG relative luminance of an sRGB colour given in linear components.
double luminance(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
double luminance8(int r, int g, int b) { return luminance(linear(r), linear(g), linear(b)); }

double contrast(double l1, double l2) {
  double hi = std::max(l1, l2), lo = std::min(l1, l2);
  return (hi + 0.05) / (lo + 0.05);
}

// CIE L* (0..100) from relative luminance.
double lightness(double y) {
  double f = y > 216.0 / 24389.0 ? std::cbrt(y) : (24389.0 / 27.0 * y + 16.0) / 116.0;
  return 116.0 * f - 16.0;
}

// Colour-vision simulations on linear RGB (Machado, Oliveira & Fernandes
// 2009, severity 1.0); "greyscale" is plain luminance.
using Matrix = std::array<double, 9>;
const Matrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const Matrix deuteranopia = {0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413,
                             -0.011820, 0.042940, 0.968881};
const Matrix protanopia = {0.152286, 1.052583, -0.204868, 0.114503, 0.786281, 0.099216,
                           -0.003882, -0.048116, 1.051998};

double seenLuminance(const Rgba& p, const Matrix& m) {
  double r = linear(p.r), g = linear(p.g), b = linear(p.b);
  auto clamp01 = [](double v) { return std::min(1.0, std::max(0.0, v)); };
  double sr = clamp01(m[0] * r + m[1] * g + m[2] * b);
  double sg = clamp01(m[3] * r + m[4] * g + m[5] * b);
  double sb = clamp01(m[6] * r + m[7] * g + m[8] * b);
  return luminance(sr, sg, sb);
}

constexpr int opaqueAlpha = 128;

// Mean of f over the opaque pixels of a picture.
template <class F>
double meanOverOpaque(const Image& img, F f, double ifNone) {
  double sum = 0;
  long n = 0;
  for (const Rgba& p : img.all()) {
    if (p.a < opaqueAlpha) continue;
    sum += f(p);
    ++n;
  }
  return n ? sum / double(n) : ifNone;
}

// Mean L* over the opaque pixels of a picture, as seen through m.
double meanLightness(const Image& img, const Matrix& m) {
  return meanOverOpaque(img, [&](const Rgba& p) { return lightness(seenLuminance(p, m)); }, -1000.0);
}

long opaqueCount(const Image& img) {
  long n = 0;
  for (const Rgba& p : img.all()) n += p.a >= opaqueAlpha;
  return n;
}

// Fraction of the union of two silhouettes that only one of them covers.
double silhouetteDifference(const Image& a, const Image& b) {
  long uni = 0, diff = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      bool ia = a.at(x, y).a >= opaqueAlpha, ib = b.at(x, y).a >= opaqueAlpha;
      uni += ia || ib;
      diff += ia != ib;
    }
  return uni ? double(diff) / double(uni) : 0.0;
}

double meanOpaqueLuminance(const Image& img) {
  return meanOverOpaque(img, [](const Rgba& p) { return luminance8(p.r, p.g, p.b); }, 0.0);
}

// Worst (lowest) contrast of a text colour against every pixel of a region.
double worstContrast(const Image& bg, int x1, int y1, int x2, int y2, int r, int g, int b) {
  const double lt = luminance8(r, g, b);
  double worst = 1e9;
  for (int y = std::max(0, y1); y < std::min(bg.height(), y2); ++y)
    for (int x = std::max(0, x1); x < std::min(bg.width(), x2); ++x) {
      const Rgba& p = bg.at(x, y);
      worst = std::min(worst, contrast(lt, luminance8(p.r, p.g, p.b)));
    }
  return worst;
}

struct Button {
  const char* name;
  int w, h;  // size when idle
  Placement idle() const { return placementOf(std::string(name) + "NoFocus"); }
  Placement focused() const { return placementOf(std::string(name) + "Focus"); }
  std::string base() const { return std::string("images/system/") + name; }
};

// A button's two images; check ok() before reading them.
struct ButtonImages {
  Image idle, focus;
  bool ok() const { return idle.width() > 0 && focus.width() > 0; }
};
ButtonImages loadButton(const Button& b) { return {load(b.base() + "NoFocus.png"), load(b.base() + "Focus.png")}; }
// The menu and level buttons, each centred on the display and growing around
// its centre when lit.
const Button buttons[] = {
    {"start", 284, 60}, {"about", 120, 50}, {"easy", 98, 60},
    {"medium", 122, 60}, {"hard", 120, 60}, {"insane", 136, 58},
};

}  // namespace

TEST(Art, ImagesHaveTheSizesTheLayoutNeeds) {
  ASSERT_TRUE(allegroReady());
  struct Fixed {
    const char* file;
    int w, h;
  };
  const Fixed fixed[] = {
      {"images/system/background.png", displayWidth, displayHeight},
      {"images/system/logo.png", displayWidth, displayHeight},
      {"images/system/selectDifficulty.png", displayWidth, displayHeight},
      {"images/system/aboutInfo.png", displayWidth, displayHeight},
      {"images/system/gameQuestion.png", displayWidth, displayHeight},
      {"images/system/icon.png", 64, 64},
      {pictureFiles.at(0), 254, 254},
      {pictureFiles.at(1), 254, 254},
      {pictureFiles.at(2), 254, 254},
      {pictureFiles.at(3), 254, 254},
  };
  static_assert(PictureList::count == 4, "a picture without its size above");
  for (const Fixed& f : fixed) {
    Image img = load(f.file);
    ASSERT_GT(img.width(), 0) << "cannot load " << f.file;
    EXPECT_EQ(img.width(), f.w) << f.file;
    EXPECT_EQ(img.height(), f.h) << f.file;
  }

  // The sound toggle, the back button and the answer hint must stay on
  // screen and out of the way of the buttons above them.
  for (const char* f : {"images/system/soundOn.png", "images/system/soundOff.png"}) {
    Image img = load(f);
    ASSERT_GT(img.width(), 0) << "cannot load " << f;
    EXPECT_LE(img.width(), 44) << f;
    EXPECT_LE(img.height(), 32) << f;
  }
  Image back = load("images/system/back.png");
  ASSERT_GT(back.width(), 0);
  EXPECT_LE(back.height(), 42);
  EXPECT_LE(placementOf("back").x + back.width(), displayWidth / 2);
  Image hint = load("images/system/noYes.png");
  ASSERT_GT(hint.width(), 0);
  EXPECT_EQ(hint.width(), displayWidth);
  EXPECT_LE(hint.height(), 73);
  EXPECT_LE(placementOf("noYes").y + hint.height(), displayHeight);

  for (const Button& b : buttons) {
    const std::string base = b.base();
    const ButtonImages images = loadButton(b);
    ASSERT_TRUE(images.ok()) << base;
    const auto& [idle, focus] = images;
    EXPECT_EQ(idle.width(), b.w) << base;
    EXPECT_EQ(idle.height(), b.h) << base;
    EXPECT_EQ(b.idle().x * 2 + idle.width(), displayWidth) << base << " is not centred";
    // The focused button grows around the same centre.
    EXPECT_EQ(focus.width(), idle.width() + 2 * (b.idle().x - b.focused().x)) << base;
    EXPECT_EQ(focus.height(), idle.height() + 2 * (b.idle().y - b.focused().y)) << base;
  }
}

TEST(Art, ButtonsAreShapedAndFocusIsBrighter) {
  ASSERT_TRUE(allegroReady());
  for (const Button& b : buttons) {
    const std::string base = b.base();
    const ButtonImages images = loadButton(b);
    ASSERT_TRUE(images.ok()) << base;
    const auto& [idle, focus] = images;
    for (const Image* img : {&idle, &focus}) {
      // Rounded corners: the very corners are see-through, the middle is solid.
      EXPECT_EQ(img->at(0, 0).a, 0) << base;
      EXPECT_EQ(img->at(img->width() - 1, 0).a, 0) << base;
      EXPECT_EQ(img->at(img->width() / 2, img->height() / 2).a, 255) << base;
    }
    double li = meanOpaqueLuminance(idle), lf = meanOpaqueLuminance(focus);
    std::printf("  %-7s idle luminance %.3f, focused %.3f\n", b.name, li, lf);
    EXPECT_GT(lf, li * 1.2) << base << ": the focused button must look brighter";
  }
}

TEST(Art, OverlaysLetTheBackgroundShowAndBackgroundIsOpaque) {
  ASSERT_TRUE(allegroReady());
  Image bg = load("images/system/background.png");
  ASSERT_GT(bg.width(), 0);
  long seeThrough = 0;
  for (const Rgba& p : bg.all()) seeThrough += p.a != 255;
  EXPECT_EQ(seeThrough, 0) << "background must be fully opaque";

  for (const char* f : {"images/system/logo.png", "images/system/selectDifficulty.png",
                        "images/system/aboutInfo.png", "images/system/gameQuestion.png"}) {
    Image img = load(f);
    ASSERT_GT(img.width(), 0) << f;
    long clear = 0, solid = 0;
    for (const Rgba& p : img.all()) {
      clear += p.a == 0;
      solid += p.a == 255;
    }
    const double n = double(img.width()) * img.height();
    // Overlays carry some drawing but leave room for what is drawn around them.
    EXPECT_GT(double(solid) / n, 0.005) << f << " draws almost nothing";
    EXPECT_GT(double(clear) / n, 0.15) << f << " hides the background";
    // The top band is where the clock goes: overlays keep it clear.
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.at(x, y).a, 0) << f << " covers the top band at " << x << "," << y;
  }
}

TEST(Art, SoundToggleStatesDifferClearly) {
  ASSERT_TRUE(allegroReady());
  Image on = load("images/system/soundOn.png");
  Image off = load("images/system/soundOff.png");
  ASSERT_GT(on.width(), 0);
  ASSERT_GT(off.width(), 0);
  ASSERT_EQ(on.width(), off.width());
  ASSERT_EQ(on.height(), off.height());
  // Compare as drawn over the dark band the toggle sits on.
  long differ = 0;
  for (int y = 0; y < on.height(); ++y)
    for (int x = 0; x < on.width(); ++x) {
      const Rgba &a = on.at(x, y), &b = off.at(x, y);
      double la = luminance8(a.r, a.g, a.b) * a.a / 255.0;
      double lb = luminance8(b.r, b.g, b.b) * b.a / 255.0;
      differ += contrast(la, lb) > 1.5;
    }
  double frac = double(differ) / (on.width() * on.height());
  std::printf("  sound on/off: %.1f%% of the pixels differ clearly\n", 100 * frac);
  EXPECT_GT(frac, 0.08);
}

TEST(Art, PicturesDifferWithoutColourVision) {
  ASSERT_TRUE(allegroReady());
  Image pic[4];
  for (int i = 0; i < 4; ++i) {
    pic[i] = load(pictureFiles.at(std::size_t(i)));
    ASSERT_GT(pic[i].width(), 0) << pictureFiles.at(std::size_t(i));
    ASSERT_EQ(pic[i].width(), pic[0].width());
    ASSERT_EQ(pic[i].height(), pic[0].height());
  }
  // Similar visual weight: no picture much bigger than another.
  long amin = opaqueCount(pic[0]), amax = amin;
  for (const Image& p : pic) {
    amin = std::min(amin, opaqueCount(p));
    amax = std::max(amax, opaqueCount(p));
  }
  ASSERT_GT(amin, 0);
  std::printf("  picture areas: largest / smallest = %.2f\n", double(amax) / double(amin));
  EXPECT_LT(double(amax) / double(amin), 1.6);

  // Each pair must differ in lightness (as seen with no colour at all, and
  // with deuteranopia and protanopia) and in silhouette.
  const double minLightnessGap = 10.0;   // CIE L* units
  const double minSilhouetteGap = 0.15;  // fraction of the union
  struct Vision {
    const char* name;
    const Matrix* m;
  };
  const Vision visions[] = {{"greyscale", &identity}, {"deuteranopia", &deuteranopia}, {"protanopia", &protanopia}};
  for (const Vision& v : visions) {
    double L[4];
    for (int i = 0; i < 4; ++i) L[i] = meanLightness(pic[i], *v.m);
    std::printf("  %-12s L*: %.1f %.1f %.1f %.1f\n", v.name, L[0], L[1], L[2], L[3]);
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j)
        EXPECT_GE(std::fabs(L[i] - L[j]), minLightnessGap)
            << v.name << ": image" << i << " and image" << j << " look equally light";
  }
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      double d = silhouetteDifference(pic[i], pic[j]);
      std::printf("  silhouettes image%d/image%d differ in %.0f%% of their union\n", i, j, 100 * d);
      EXPECT_GE(d, minSilhouetteGap) << "image" << i << " and image" << j << " have nearly the same shape";
    }
}

TEST(Art, RunTimeTextContrastsWithTheBackground) {
  ASSERT_TRUE(allegroReady());
  Image bg = load("images/system/background.png");
  ASSERT_EQ(bg.width(), displayWidth);
  ASSERT_EQ(bg.height(), displayHeight);
  struct Check {
    const char* what;
    int x1, y1, x2, y2;
    TextColour colour;
    double need;
  };
  // Size-50 text: clock (white), error count (255,0,0) and "+5s" (255,50,0)
  // across the top band; result labels (black) and values (255,50,0) in the
  // middle rows of the results screen.  (255,50,0) cannot reach 4.5:1 on any
  // light colour, so the large-text level 3:1 applies there.
  const auto topBand = [](const char* what, const TextPlace& place) {
    return Check{what, 0, place.y, displayWidth, place.y + 55, place.colour, 4.5};
  };
  const auto resultsRow = [](const char* what, const TextRow& row, double need) {
    return Check{what, 20, row.y, 364, row.y + 60, row.colour, need};
  };
  const Check checks[] = {
      topBand("clock on top band", playClock),
      topBand("errors on top band", playErrors),
      topBand("+5s on top band", playPenalty),
      resultsRow("time label", resultsTimeLabel, 4.5),
      resultsRow("errors label", resultsErrorsLabel, 4.5),
      resultsRow("time", resultsTime, 3.0),
      resultsRow("errors", resultsErrors, 3.0),
  };
  for (const Check& c : checks) {
    double worst = worstContrast(bg, c.x1, c.y1, c.x2, c.y2, c.colour.red, c.colour.green, c.colour.blue);
    std::printf("  %-24s worst contrast %.2f:1 (needs %.1f)\n", c.what, worst, c.need);
    EXPECT_GE(worst, c.need) << c.what;
  }
}
