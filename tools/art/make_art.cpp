// make_art: draws every Morvadel image from code and saves it as PNG.
//
// Usage: make_art REPO_ROOT FONT_TTF
//
// Everything is drawn with Allegro 5 primitives and the game's typeface as
// Debian ships it (eurofc75.ttf: the game's copy, data/fonts/badabb.ttf, has
// narrower figures for its clock) onto memory bitmaps, so no display is
// needed.
// Shapes are rendered at ss times the final size and box-filtered down,
// which gives smooth edges.  Soft shadows are blurred masks.  The output is
// deterministic: no clocks, no random numbers.

#include "assets/layout.h"

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int ss = 4;  // supersampling factor
constexpr float pi = 3.14159265358979f;

// ---------------------------------------------------------------- palette
struct Rgba {
  float r, g, b;
};
constexpr Rgba hex(unsigned v) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f};
}
const Rgba night = hex(0x0b0f1e);     // header/footer bands, outlines
const Rgba navy = hex(0x172050);      // circle picture, title ink
const Rgba royal = hex(0x3149a3);     // buttons
const Rgba royalHi = hex(0x5272d9);   // focused buttons
const Rgba cream = hex(0xfbf8f0);     // light body
const Rgba sun = hex(0xffe066);       // triangle picture, highlights
const Rgba teal = hex(0x2aad9e);      // diamond picture
const Rgba berry = hex(0xbc367b);     // star picture
const Rgba white = hex(0xffffff);

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
ALLEGRO_COLOR col(Rgba c, float a = 1.0f) {  // premultiplied, as Allegro blends
  return al_map_rgba_f(c.r * a, c.g * a, c.b * a, a);
}

// ---------------------------------------------------------------- images
// Final-resolution image, premultiplied RGBA floats.
struct Img {
  int w = 0, h = 0;
  std::vector<float> px;
  Img() = default;
  Img(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height) * 4, 0.0f) {}
  float* at(int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  const float* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

std::string fontPath;
std::map<int, ALLEGRO_FONT*> fonts;

ALLEGRO_FONT* font(float size) {
  int key = int(std::lround(size * ss));
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  ALLEGRO_FONT* f = al_load_ttf_font(fontPath.c_str(), key, 0);
  if (!f) {
    std::fprintf(stderr, "make_art: cannot load font %s\n", fontPath.c_str());
    std::exit(1);
  }
  fonts[key] = f;
  return f;
}

// Width of a string in final pixels.
float textW(float size, const char* s) { return float(al_get_text_width(font(size), s)) / float(ss); }

// Largest size (in 0.5 steps, at most maxSize) whose text fits in width.
float fitSize(const std::vector<const char*>& words, float width, float maxSize) {
  float s = maxSize;
  for (;;) {
    bool ok = true;
    for (const char* w : words)
      if (textW(s, w) > width) ok = false;
    if (ok || s <= 6) return s;
    s -= 0.5f;
  }
}

// Draws into a supersampled memory bitmap, returns the box-filtered result.
Img paint(int w, int h, const std::function<void()>& draw) {
  ALLEGRO_BITMAP* b = al_create_bitmap(w * ss, h * ss);
  if (!b) {
    std::fprintf(stderr, "make_art: cannot create bitmap\n");
    std::exit(1);
  }
  al_set_target_bitmap(b);
  al_clear_to_color(al_map_rgba(0, 0, 0, 0));
  al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);
  draw();
  ALLEGRO_LOCKED_REGION* lr = al_lock_bitmap(b, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
  Img out(w, h);
  const float norm = 1.0f / (255.0f * ss * ss);
  for (int y = 0; y < h * ss; ++y) {
    const unsigned char* row = static_cast<const unsigned char*>(lr->data) + y * lr->pitch;
    float* o = out.at(0, y / ss);
    for (int x = 0; x < w * ss; ++x) {
      float* p = o + (x / ss) * 4;
      for (int c = 0; c < 4; ++c) p[c] += row[x * 4 + c] * norm;
    }
  }
  al_unlock_bitmap(b);
  al_destroy_bitmap(b);
  return out;
}

// Source-over composite of src (scaled by opacity) onto dst at offset.
void over(Img& dst, const Img& src, float opacity = 1.0f, int dx = 0, int dy = 0) {
  for (int y = 0; y < src.h; ++y) {
    int ty = y + dy;
    if (ty < 0 || ty >= dst.h) continue;
    for (int x = 0; x < src.w; ++x) {
      int tx = x + dx;
      if (tx < 0 || tx >= dst.w) continue;
      const float* s = src.at(x, y);
      float* d = dst.at(tx, ty);
      float a = s[3] * opacity;
      for (int c = 0; c < 3; ++c) d[c] = s[c] * opacity + d[c] * (1.0f - a);
      d[3] = a + d[3] * (1.0f - a);
    }
  }
}

// Replaces the colour of a mask by fn(x, y), keeping its alpha.
Img tint(const Img& mask, const std::function<Rgba(int, int)>& fn) {
  Img out(mask.w, mask.h);
  for (int y = 0; y < mask.h; ++y)
    for (int x = 0; x < mask.w; ++x) {
      float a = mask.at(x, y)[3];
      if (a <= 0) continue;
      Rgba c = fn(x, y);
      float* o = out.at(x, y);
      o[0] = c.r * a;
      o[1] = c.g * a;
      o[2] = c.b * a;
      o[3] = a;
    }
  return out;
}
Img tint(const Img& mask, Rgba c) {
  return tint(mask, [c](int, int) { return c; });
}

// Three box blurs ~ a gaussian of the given radius.
Img blur(const Img& src, int r) {
  Img a = src, b(src.w, src.h);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (int k = -r; k <= r; ++k) {
          int xx = x + k;
          if (xx < 0 || xx >= a.w) continue;
          for (int c = 0; c < 4; ++c) acc[c] += a.at(xx, y)[c];
        }
        for (int c = 0; c < 4; ++c) b.at(x, y)[c] = acc[c] / float(2 * r + 1);
      }
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (int k = -r; k <= r; ++k) {
          int yy = y + k;
          if (yy < 0 || yy >= a.h) continue;
          for (int c = 0; c < 4; ++c) acc[c] += b.at(x, yy)[c];
        }
        for (int c = 0; c < 4; ++c) a.at(x, y)[c] = acc[c] / float(2 * r + 1);
      }
  }
  return a;
}

// Soft drop shadow of a shape mask.
void shadow(Img& dst, const Img& mask, float opacity, int dy, int radius) {
  over(dst, blur(tint(mask, night), radius), opacity, 0, dy);
}

void save(const Img& img, const std::string& path) {
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP* b = al_create_bitmap(img.w, img.h);
  ALLEGRO_LOCKED_REGION* lr = al_lock_bitmap(b, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_WRITEONLY);
  for (int y = 0; y < img.h; ++y) {
    unsigned char* row = static_cast<unsigned char*>(lr->data) + y * lr->pitch;
    for (int x = 0; x < img.w; ++x) {
      const float* p = img.at(x, y);
      float a = std::min(1.0f, std::max(0.0f, p[3]));
      for (int c = 0; c < 3; ++c) {  // PNG stores straight (not premultiplied) alpha
        float v = a > 0 ? p[c] / a : 0.0f;
        row[x * 4 + c] = static_cast<unsigned char>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255));
      }
      row[x * 4 + 3] = static_cast<unsigned char>(std::lround(a * 255));
    }
  }
  al_unlock_bitmap(b);
  if (!al_save_bitmap(path.c_str(), b)) {
    std::fprintf(stderr, "make_art: cannot save %s\n", path.c_str());
    std::exit(1);
  }
  al_destroy_bitmap(b);
  std::printf("  %-52s %4d x %d\n", path.c_str(), img.w, img.h);
}

// ------------------------------------------------- drawing in final pixels
// These are called inside paint(); coordinates are final-image pixels.
void rrect(float x1, float y1, float x2, float y2, float r, ALLEGRO_COLOR c) {
  al_draw_filled_rounded_rectangle(x1 * ss, y1 * ss, x2 * ss, y2 * ss, r * ss, r * ss, c);
}
void rrectLine(float x1, float y1, float x2, float y2, float r, ALLEGRO_COLOR c, float t) {
  // Allegro centres the stroke on the path; keep it inside the given box.
  float h = t / 2;
  al_draw_rounded_rectangle((x1 + h) * ss, (y1 + h) * ss, (x2 - h) * ss, (y2 - h) * ss, std::max(0.0f, r - h) * ss,
                            std::max(0.0f, r - h) * ss, c, t * ss);
}
void disc(float x, float y, float r, ALLEGRO_COLOR c) { al_draw_filled_circle(x * ss, y * ss, r * ss, c); }
void rect(float x1, float y1, float x2, float y2, ALLEGRO_COLOR c) {
  al_draw_filled_rectangle(x1 * ss, y1 * ss, x2 * ss, y2 * ss, c);
}

// A polygon with rounded corners (radius rc): filled shape plus a stroke
// of width 2*rc with round joins, so it grows by rc outwards everywhere.
void roundPoly(const std::vector<float>& pts, float rc, ALLEGRO_COLOR c) {
  std::vector<float> s(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) s[i] = pts[i] * ss;
  size_t n = pts.size() / 2;
  // Allegro's polygon filler wants one winding order (positive signed area
  // in screen coordinates); reverse the points if they go the other way.
  float area = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    area += s[2 * i] * s[2 * j + 1] - s[2 * j] * s[2 * i + 1];
  }
  if (area > 0) {
    for (size_t i = 0; i < n / 2; ++i) {
      std::swap(s[2 * i], s[2 * (n - 1 - i)]);
      std::swap(s[2 * i + 1], s[2 * (n - 1 - i) + 1]);
    }
  }
  al_draw_filled_polygon(s.data(), int(n), c);
  if (rc > 0) {
    al_draw_polygon(s.data(), int(n), ALLEGRO_LINE_JOIN_ROUND, c, 2 * rc * ss, 4.0f);
    for (size_t i = 0; i < n; ++i) al_draw_filled_circle(s[2 * i], s[2 * i + 1], rc * ss, c);
  }
}

void line(float x1, float y1, float x2, float y2, ALLEGRO_COLOR c, float t) {
  al_draw_line(x1 * ss, y1 * ss, x2 * ss, y2 * ss, c, t * ss);
  al_draw_filled_circle(x1 * ss, y1 * ss, t * ss / 2, c);
  al_draw_filled_circle(x2 * ss, y2 * ss, t * ss / 2, c);
}

enum class Align { Left, Center, Right };

// Draws text so that the cap height of the font is vertically centred on cy.
void text(float size, float x, float cy, Align al, ALLEGRO_COLOR c, const char* s) {
  ALLEGRO_FONT* f = font(size);
  int bx, by, bw, bh;
  al_get_text_dimensions(f, "H", &bx, &by, &bw, &bh);
  float top = cy * ss - (float(by) + float(bh) / 2.0f);
  float w = float(al_get_text_width(f, s));
  float left = x * ss;
  if (al == Align::Center) left -= w / 2;
  if (al == Align::Right) left -= w;
  al_draw_text(f, c, left, top, 0, s);
}

// ---------------------------------------------------------------- shapes
enum class Shape { Circle, Triangle, Diamond, Star };
const Rgba shapeColour[4] = {navy, sun, teal, berry};

// Corner points of the shape with bounding "radius" r centred at (cx, cy).
std::vector<float> shapePoints(Shape s, float cx, float cy, float r) {
  std::vector<float> p;
  if (s == Shape::Triangle) {
    // Equilateral, centred on its bounding box.
    float R = r * 1.16f;
    float top = cy - 0.75f * R;
    for (int i = 0; i < 3; ++i) {
      float a = -pi / 2 + float(i * 2) * pi / 3;
      p.push_back(cx + R * std::cos(a));
      p.push_back(top + R + R * std::sin(a));
    }
  } else if (s == Shape::Diamond) {
    float R = r * 1.08f;
    p = {cx, cy - R, cx + R, cy, cx, cy + R, cx - R, cy};
  } else if (s == Shape::Star) {
    float R = r * 1.18f, ri = R * 0.44f;
    // Centre the star on its bounding box (its lowest points sit above R).
    float off = (R - R * std::cos(pi / 5)) / 2;
    for (int i = 0; i < 10; ++i) {
      float a = -pi / 2 + float(i) * pi / 5;
      float rr = (i % 2) ? ri : R;
      p.push_back(cx + rr * std::cos(a));
      p.push_back(cy + off + rr * std::sin(a));
    }
  }
  return p;
}

// Draws the shape with an outline of width ow; scale r is the visual radius.
void shape(Shape s, float cx, float cy, float r, Rgba fill, Rgba outline, float ow, float rc) {
  if (s == Shape::Circle) {
    disc(cx, cy, r, col(outline));
    disc(cx, cy, r - ow, col(fill));
    return;
  }
  auto pts = shapePoints(s, cx, cy, r - rc - ow * 0.5f);
  roundPoly(pts, rc + ow, col(outline));
  roundPoly(pts, rc, col(fill));
}

void shapeMask(Shape s, float cx, float cy, float r, float rc) {
  shape(s, cx, cy, r, white, white, 0.01f, rc);
}

// One picture: shadow, outline and a soft glossy highlight.
Img picture(Shape s, int size, float r, float ow, float rc, int shadowDy, int shadowR, float shadowA) {
  float c = float(size) / 2.0f;
  float cy = c - float(shadowDy) * 0.5f;
  Img img(size, size);
  Img mask = paint(size, size, [&] { shapeMask(s, c, cy, r, rc); });
  shadow(img, mask, shadowA, shadowDy, shadowR);
  Rgba f = shapeColour[int(s)];
  Img body = paint(size, size, [&] { shape(s, c, cy, r, f, night, ow, rc); });
  over(img, body);
  // Gentle top-light: blend a little white into the upper part of the fill.
  Img inner = paint(size, size, [&] { shape(s, c, cy, r - ow, white, white, 0.01f, std::max(0.0f, rc - ow)); });
  float top = cy - r, bot = cy + r;
  Img light = tint(inner, white);
  for (int y = 0; y < size; ++y) {
    float t = std::min(1.0f, std::max(0.0f, (float(y) - top) / (bot - top)));
    float a = 0.16f * std::max(0.0f, 1.0f - t * 1.6f);
    for (int x = 0; x < size; ++x)
      for (int k = 0; k < 4; ++k) light.at(x, y)[k] *= a;
  }
  over(img, light);
  return img;
}

// ---------------------------------------------------------------- buttons
struct ButtonStyle {
  Rgba top, bottom, outline;
  float outlineW;
  float shadowA;
  int shadowDy;
};
const ButtonStyle idleStyle = {mix(royal, white, 0.10f), mix(royal, night, 0.18f), night, 2.0f, 0.30f, 2};
const ButtonStyle liftedStyle = {mix(royalHi, white, 0.12f), mix(royalHi, royal, 0.45f), sun, 2.5f, 0.42f, 3};
constexpr float buttonRadius = 12.0f;
// Space kept free around the button shape inside its bitmap (for shadow).
constexpr float padX = 2.0f, padTop = 1.0f, padBottom = 5.0f;

using Decor = std::function<void(float x1, float y1, float x2, float y2)>;

Img button(int w, int h, const ButtonStyle& st, const Decor& decor) {
  float x1 = padX, y1 = padTop, x2 = float(w) - padX, y2 = float(h) - padBottom;
  Img img(w, h);
  Img mask = paint(w, h, [&] { rrect(x1, y1, x2, y2, buttonRadius, col(white)); });
  shadow(img, mask, st.shadowA, st.shadowDy, 2);
  over(img, tint(mask, [&](int, int y) {
         float t = std::min(1.0f, std::max(0.0f, (float(y) - y1) / (y2 - y1)));
         return mix(st.top, st.bottom, t);
       }));
  over(img, paint(w, h, [&] {
         // bevel: light inner rim at the top, then the outline
         rrectLine(x1 + st.outlineW, y1 + st.outlineW, x2 - st.outlineW, y2 - st.outlineW,
                    buttonRadius - st.outlineW, col(white, 0.22f), 1.0f);
         rrectLine(x1, y1, x2, y2, buttonRadius, col(st.outline), st.outlineW);
       }));
  over(img, paint(w, h, [&] { decor(x1, y1, x2, y2); }));
  return img;
}

Img labelButton(int w, int h, const ButtonStyle& st, const char* label, float size) {
  return button(w, h, st, [&](float x1, float y1, float x2, float y2) {
    float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    text(size, cx, cy + size * 0.04f, Align::Center, col(night, 0.45f), label);
    text(size, cx, cy - size * 0.02f, Align::Center, col(white), label);
  });
}

// ---------------------------------------------------------------- screens
constexpr int screenW = 384, screenH = 512;
constexpr int headerH = 60;   // dark band for clock and error count
constexpr int footerY = 468;  // dark band for the back button / sound toggle

// The four-colour stripe that edges the dark bands.
void stripe(float y1, float y2) {
  const Rgba cs[4] = {berry, sun, teal, royalHi};
  for (int i = 0; i < 4; ++i) rect(float(i * screenW) / 4.0f, y1, float((i + 1) * screenW) / 4.0f, y2, col(cs[i]));
}

Img background() {
  Img img(screenW, screenH);
  // Light body with a very gentle vertical gradient.
  for (int y = 0; y < screenH; ++y)
    for (int x = 0; x < screenW; ++x) {
      float t = float(y) / screenH;
      Rgba c = mix(cream, hex(0xf6f1e4), t);
      float* p = img.at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 1;
    }
  // Faint pattern: the four picture shapes, tiled on a diagonal grid.
  Img pattern = paint(screenW, screenH, [] {
    int i = 0;
    for (int gy = 0; gy < 12; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        float cx = float(gx) * 56.0f + (gy % 2 ? 28.0f : 0.0f) + 8;
        float cy = headerH + 18 + float(gy) * 40.0f;
        Shape s = Shape((gx + gy * 3 + i) % 4);
        shape(s, cx, cy, 6.5f, navy, navy, 0.01f, 1.0f);
      }
    ++i;
  });
  over(img, pattern, 0.035f);
  // Dark header and footer bands with a soft shadow onto the body.
  Img bands = paint(screenW, screenH, [] {
    rect(0, 0, screenW, headerH, col(white));
    rect(0, footerY, screenW, screenH, col(white));
  });
  shadow(img, bands, 0.18f, 2, 2);
  over(img, tint(bands, [](int, int y) {
         float t = y < headerH ? float(y) / headerH : float(y - footerY) / (screenH - footerY);
         return mix(mix(night, navy, 0.10f), night, t);
       }));
  over(img, paint(screenW, screenH, [] {
         stripe(headerH - 3, headerH);
         stripe(footerY, footerY + 3);
       }));
  return img;
}

// A small row of the four shapes, used as an emblem.
void emblem(float cx, float cy, float r, float gap) {
  float x0 = cx - 1.5f * gap;
  for (int i = 0; i < 4; ++i) shape(Shape(i), x0 + float(i) * gap, cy, r, shapeColour[i], night, r * 0.13f, r * 0.08f);
}

Img withShadowedEmblem(Img img, float cx, float cy, float r, float gap) {
  Img m = paint(img.w, img.h, [&] {
    float x0 = cx - 1.5f * gap;
    for (int i = 0; i < 4; ++i) shapeMask(Shape(i), x0 + float(i) * gap, cy, r, r * 0.08f);
  });
  shadow(img, m, 0.25f, 2, 2);
  over(img, paint(img.w, img.h, [&] { emblem(cx, cy, r, gap); }));
  return img;
}

// Title text with a soft shadow.
void titleText(Img& img, float size, float cx, float cy, Rgba c, const char* s, float shadowA = 0.22f) {
  Img m = paint(img.w, img.h, [&] { text(size, cx, cy, Align::Center, col(white), s); });
  shadow(img, m, shadowA, 2, 2);
  over(img, tint(m, c));
}

Img logo() {
  Img img(screenW, screenH);
  img = withShadowedEmblem(img, screenW / 2.0f, 104, 19, 50);
  float size = fitSize({"Morvadel"}, 330, 78);
  titleText(img, size, screenW / 2.0f, 182, navy, "Morvadel");
  over(img, paint(screenW, screenH, [] {
         float cx = screenW / 2.0f;
         line(cx - 110, 229, cx + 110, 229, col(sun), 4);
         text(17, cx, 254, Align::Center, col(mix(navy, cream, 0.15f)), "Um jogo de memória e atenção");
       }));
  return img;
}

Img selectDifficulty() {
  Img img(screenW, screenH);
  float size = fitSize({"Escolha a dificuldade"}, 340, 32);
  titleText(img, size, screenW / 2.0f, 98, navy, "Escolha a dificuldade");
  over(img, paint(screenW, screenH, [] {
         float cx = screenW / 2.0f;
         line(cx - 60, 124, cx + 60, 124, col(sun), 4);
         text(15, cx, 143, Align::Center, col(mix(navy, cream, 0.15f)), "Quanto mais cartas, maior o desafio");
       }));
  return img;
}

// Keyboard key cap with an arrow, used in the help and the answer hint.
void keycap(float x, float y, float w, float h, bool right, Rgba face, Rgba ink) {
  rrect(x, y + 2.5f, x + w, y + h, h * 0.22f, col(mix(face, night, 0.45f)));
  rrect(x, y, x + w, y + h - 2.5f, h * 0.22f, col(face));
  float cx = x + w / 2, cy = y + (h - 2.5f) / 2, s = h * 0.22f;
  float d = right ? 1.0f : -1.0f;
  float t = std::max(1.5f, h * 0.09f);
  line(cx - d * s * 1.1f, cy, cx + d * s * 0.6f, cy, col(ink), t);
  std::vector<float> head = {cx + d * s * 1.2f, cy, cx + d * s * 0.25f, cy - s * 0.85f, cx + d * s * 0.25f, cy + s * 0.85f};
  roundPoly(head, t * 0.3f, col(ink));
}

Img aboutInfo() {
  Img img(screenW, screenH);
  const float px1 = 14, py1 = 68, px2 = screenW - 14, py2 = 458;
  Img card = paint(screenW, screenH, [&] { rrect(px1, py1, px2, py2, buttonRadius, col(white)); });
  shadow(img, card, 0.20f, 3, 3);
  over(img, tint(card, white));
  const Rgba ink = navy, soft = mix(navy, white, 0.12f);
  over(img, paint(screenW, screenH, [&] {
         float cx = screenW / 2.0f, L = px1 + 18;
         rrectLine(px1, py1, px2, py2, buttonRadius, col(mix(navy, white, 0.8f)), 1.5f);
         text(26, cx, 92, Align::Center, col(ink), "Como jogar");
         line(cx - 44, 111, cx + 44, 111, col(sun), 4);
         text(16, L, 134, Align::Left, col(soft), "As figuras aparecem uma de cada vez.");
         text(16, L, 156, Align::Left, col(soft), "Esta é igual à figura anterior?");
         keycap(L, 172, 34, 28, true, navy, white);
         text(16, L + 44, 185, Align::Left, col(ink), "seta DIREITA = sim, é igual");
         keycap(L, 208, 34, 28, false, navy, white);
         text(16, L + 44, 221, Align::Left, col(ink), "seta ESQUERDA = não, é outra");
         text(16, L, 258, Align::Left, col(soft), "Cada erro custa +5 segundos");
         text(16, L, 280, Align::Left, col(soft), "e mais uma carta no monte.");
         // levels table
         const char* names[4] = {"Fácil", "Médio", "Difícil", "Insano"};
         const char* cards[4] = {"31 cartas", "51 cartas", "71 cartas", "91 cartas"};
         for (int i = 0; i < 4; ++i) {
           float y = 316 + float(i) * 26.0f;
           rrect(L - 6, y - 12, px2 - 12, y + 12, 8, col(mix(cream, sun, i % 2 ? 0.0f : 0.18f)));
           shape(Shape(i), L + 8, y, 7.5f, shapeColour[i], night, 1.3f, 0.6f);
           text(16, L + 24, y, Align::Left, col(ink), names[i]);
           text(16, px2 - 24, y, Align::Right, col(ink), cards[i]);
         }
         rrect(L - 6, 418, L + 30, 442, 6, col(navy));
         text(13, L + 12, 430, Align::Center, col(white), "Esc");
         text(16, L + 40, 430, Align::Left, col(soft), "volta ao menu.");
       }));
  return img;
}

Img gameQuestion() {
  Img img(screenW, screenH);
  const float x1 = 16, y1 = 76, x2 = screenW - 16, y2 = 140;
  Img card = paint(screenW, screenH, [&] { rrect(x1, y1, x2, y2, (y2 - y1) / 2, col(white)); });
  shadow(img, card, 0.22f, 3, 3);
  over(img, tint(card, white));
  float size = fitSize({"É a mesma figura de antes?"}, (x2 - x1) - 40, 26);
  over(img, paint(screenW, screenH, [&] {
         rrectLine(x1, y1, x2, y2, (y2 - y1) / 2, col(mix(navy, white, 0.8f)), 1.5f);
         text(size, screenW / 2.0f, (y1 + y2) / 2, Align::Center, col(navy), "É a mesma figura de antes?");
       }));
  return img;
}

// Answer hint tray: [<-] NÃO .......... SIM [->]
Img noYes() {
  const int w = screenW, h = 73;
  Img img(w, h);
  Img tray = paint(w, h, [&] { rrect(0, 6, w, h + 20, 16, col(white)); });
  shadow(img, tray, 0.20f, -2, 2);
  over(img, tint(tray, [&](int, int y) { return mix(mix(night, navy, 0.10f), night, float(y - 6) / float(h - 6)); }));
  over(img, paint(w, h, [&] {
         // Keep the right-hand key clear of the sound toggle, which the game
         // draws over the right end of this tray.
         const float kw = 50, kh = 42, ky = 19;
         keycap(52, ky, kw, kh, false, cream, night);
         keycap(w - 52 - kw, ky, kw, kh, true, cream, night);
         float ty = ky + (kh - 2.5f) / 2;
         text(24, 52 + kw + 12, ty, Align::Left, col(cream), "NÃO");
         text(24, w - 52 - kw - 12, ty, Align::Right, col(cream), "SIM");
         // thin coloured marks under the words
         line(52 + kw + 13, ty + 16, 52 + kw + 13 + textW(24, "NÃO") - 2, ty + 16, col(berry), 3);
         line(w - 52 - kw - 13 - textW(24, "SIM") + 2, ty + 16, w - 52 - kw - 13, ty + 16, col(teal), 3);
       }));
  return img;
}

Img soundIcon(bool on) {
  const int w = 44, h = 32;
  return paint(w, h, [on] {
    Rgba body = on ? cream : mix(cream, night, 0.35f);
    float cy = 16;
    rrect(6, cy - 5, 13, cy + 5, 1.5f, col(body));
    roundPoly({12, cy - 5, 21, cy - 12, 21, cy + 12, 12, cy + 5}, 1.0f, col(body));
    if (on) {
      for (int i = 0; i < 2; ++i) {
        float r = 7.0f + float(i) * 6.0f;
        al_draw_arc(21 * ss, cy * ss, r * ss, -pi / 3.2f, 2 * pi / 3.2f, col(sun), 2.6f * ss);
      }
    } else {
      line(27, cy - 6, 38, cy + 6, col(hex(0xff6f9f)), 3);
      line(27, cy + 6, 38, cy - 6, col(hex(0xff6f9f)), 3);
    }
  });
}

Img backButton() {
  return button(100, 38, idleStyle, [](float x1, float y1, float x2, float y2) {
    float cy = (y1 + y2) / 2 - 0.5f;
    float ax = x1 + 14;
    line(ax, cy, ax + 13, cy, col(white), 3);
    roundPoly({ax - 2, cy, ax + 6, cy - 7, ax + 6, cy + 7}, 1.0f, col(white));
    text(16, (ax + 16 + x2) / 2, cy, Align::Center, col(white), "Voltar");
  });
}

Img appIcon(int n) {
  float s = float(n);
  Img img(n, n);
  float m = std::max(0.5f, s * 0.03f);
  Img tile = paint(n, n, [&] { rrect(m, m, s - m, s - m, s * 0.2f, col(white)); });
  if (n >= 32) shadow(img, tile, 0.35f, std::max(1, n / 64), std::max(1, n / 64));
  over(img, paint(n, n, [&] {
         rrect(m, m, s - m, s - m, s * 0.2f, col(night));
         float b = std::max(1.0f, s * 0.035f);
         rrect(m + b, m + b, s - m - b, s - m - b, s * 0.2f - b, col(cream));
         float r = s * 0.16f, ow = std::max(0.8f, s * 0.022f);
         float c1 = s * 0.31f, c2 = s * 0.69f;
         shape(Shape::Circle, c1, c1, r, navy, night, ow, 0);
         shape(Shape::Triangle, c2, c1, r, sun, night, ow, r * 0.08f);
         shape(Shape::Diamond, c1, c2, r, teal, night, ow, r * 0.08f);
         shape(Shape::Star, c2, c2, r, berry, night, ow, r * 0.06f);
       }));
  return img;
}

void mkdirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

// A two-state button: its idle size here, its places in the game's layout.
struct ButtonLayout {
  const char* name;
  int w, h;
  const char* label;
  Placement idle() const { return placementOf(std::string(name) + "NoFocus"); }
  Placement focused() const { return placementOf(std::string(name) + "Focus"); }
  // How far the lit button reaches beyond the idle one on each side.
  int growX() const { return idle().x - focused().x; }
  int growY() const { return idle().y - focused().y; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REPO_ROOT FONT_TTF\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  if (!al_init() || !al_init_image_addon() || !al_init_font_addon() || !al_init_ttf_addon() ||
      !al_init_primitives_addon()) {
    std::fprintf(stderr, "make_art: cannot initialise Allegro\n");
    return 1;
  }
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  fontPath = argv[2];

  const std::string images = root + "/data/images";
  const std::string sys = images + "/system";
  mkdirs(sys);

  save(background(), sys + "/background.png");
  save(logo(), sys + "/logo.png");
  save(selectDifficulty(), sys + "/selectDifficulty.png");
  save(aboutInfo(), sys + "/aboutInfo.png");
  save(gameQuestion(), sys + "/gameQuestion.png");
  save(noYes(), sys + "/noYes.png");
  save(soundIcon(true), sys + "/soundOn.png");
  save(soundIcon(false), sys + "/soundOff.png");
  save(backButton(), sys + "/back.png");

  const ButtonLayout menu[] = {
      {"start", 284, 60, "Jogar"},
      {"about", 120, 50, "Sobre"},
  };
  const ButtonLayout levels[] = {
      {"easy", 98, 60, "Fácil"},
      {"medium", 122, 60, "Médio"},
      {"hard", 120, 60, "Difícil"},
      {"insane", 136, 58, "Insano"},
  };
  auto emit = [&](const ButtonLayout& b, float size) {
    int dx = b.growX(), dy = b.growY();
    if (b.idle().x * 2 + b.w != screenW) std::fprintf(stderr, "make_art: warning: %s is not centred\n", b.name);
    // Text grows with the smaller of the two scale factors, so it still fits.
    float k = std::min(float(b.w + 2 * dx) / float(b.w), float(b.h + 2 * dy) / float(b.h));
    save(labelButton(b.w, b.h, idleStyle, b.label, size), sys + "/" + b.name + "NoFocus.png");
    save(labelButton(b.w + 2 * dx, b.h + 2 * dy, liftedStyle, b.label, size * k), sys + "/" + b.name + "Focus.png");
  };
  emit(menu[0], fitSize({menu[0].label}, float(menu[0].w - 40), 30));
  emit(menu[1], fitSize({menu[1].label}, float(menu[1].w - 30), 22));
  // One text size for all level buttons: the largest that fits every one.
  float levelSize = 30;
  for (const auto& b : levels) levelSize = std::min(levelSize, fitSize({b.label}, float(b.w - 28), 30));
  for (const auto& b : levels) {
    // Same growth factor for every level label, so they stay alike.
    int dx = b.growX(), dy = b.growY();
    save(labelButton(b.w, b.h, idleStyle, b.label, levelSize), sys + "/" + b.name + "NoFocus.png");
    save(labelButton(b.w + 2 * dx, b.h + 2 * dy, liftedStyle, b.label, levelSize * 1.1f),
         sys + "/" + b.name + "Focus.png");
  }

  for (int i = 0; i < 4; ++i)
    save(picture(Shape(i), 254, 104, 6, 10, 4, 4, 0.30f), images + "/image" + std::to_string(i) + ".png");

  save(appIcon(64), sys + "/icon.png");
  for (int n : {16, 32, 48, 64, 128, 256}) {
    std::string dir = root + "/packaging/icons/hicolor/" + std::to_string(n) + "x" + std::to_string(n) + "/apps";
    mkdirs(dir);
    save(appIcon(n), dir + "/morvadel.png");
  }

  for (auto& f : fonts) al_destroy_font(f.second);
  return 0;
}
