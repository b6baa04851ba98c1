#include "platform/direct.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WINTER_NIGHT_SSE2 1
#endif

namespace platform::direct {

namespace {

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// The i in [first, end) within [0, n) for which lo <= p + i * u <= hi.
void solve_range(int64_t p, int64_t u, int64_t lo, int64_t hi, int n, int& first, int& end) {
  int64_t f = 0, e = n;
  if (u == 0) {
    if (p < lo || p > hi) e = 0;
  } else if (u > 0) {
    f = std::max<int64_t>(f, ceil_div(lo - p, u));
    e = std::min<int64_t>(e, floor_div(hi - p, u) + 1);
  } else {
    f = std::max<int64_t>(f, ceil_div(hi - p, u));
    e = std::min<int64_t>(e, floor_div(lo - p, u) + 1);
  }
  first = static_cast<int>(std::clamp<int64_t>(f, 0, n));
  end = static_cast<int>(std::clamp<int64_t>(e, first, n));
}

// The bilinear value of one channel: the floor of the weighted sum, weights of 7 bits each way
// (pixman's 8-bit weights are these doubled, and its sum is divided by 4 more).
inline uint32_t lerp2(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t wx,
                      uint32_t wy) {
  return ((tl * (128 - wy) + bl * wy) * (128 - wx) + (tr * (128 - wy) + br * wy) * wx) >> 14;
}

// round(c * k / 255) for each of the three colour bytes of c at once (the alpha byte dropped).
inline uint32_t mul_255_rgb(uint32_t c, uint32_t k) {
  uint32_t rb = (c & 0xFF00FFu) * k + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  uint32_t g = ((c >> 8) & 0xFFu) * k + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 0xFFu;
  return rb | (g << 8);
}

// The three colour bytes of a and b added, each saturating at 255; the alpha byte 255.
inline uint32_t add_rgb_opaque(uint32_t a, uint32_t b) {
  uint32_t rb = (a & 0xFF00FFu) + (b & 0xFF00FFu);
  rb |= 0x1000100u - ((rb >> 8) & 0x10001u);  // an overflowed byte becomes 255
  uint32_t g = ((a >> 8) & 0xFFu) + ((b >> 8) & 0xFFu);
  g = g > 255 ? 255 : g;
  return 0xFF000000u | (rb & 0xFF00FFu) | (g << 8);
}

struct Shade {
  uint32_t tint[3];
  uint32_t fade;
  bool additive;
  uint32_t tint_rgb;  // the tint as 0x00RRGGBB

  // One destination pixel under a sampled premultiplied pixel (a, r, g, b).
  uint32_t apply(uint32_t d, uint32_t a, uint32_t r, uint32_t g, uint32_t b) const {
    const uint32_t c = (mul_255(mul_255(r, tint[0]), fade) << 16) |
                       (mul_255(mul_255(g, tint[1]), fade) << 8) |
                       mul_255(mul_255(b, tint[2]), fade);
    return additive ? add_rgb_opaque(d, c)
                    : add_rgb_opaque(mul_255_rgb(d, 255 - mul_255(a, fade)), c);
  }
  // The same for a white image's sample v (every channel of it v).
  uint32_t apply_white(uint32_t d, uint32_t v) const {
    uint32_t c = mul_255_rgb(tint_rgb, v);
    if (fade != 255) c = mul_255_rgb(c, fade);
    return additive ? add_rgb_opaque(d, c)
                    : add_rgb_opaque(mul_255_rgb(d, 255 - mul_255(v, fade)), c);
  }
};

// Where local row j meets the image: the pixels [first, end) whose taps can touch it
// (x - 1/2 in [-1, w), y - 1/2 in [-1, h)), the sample position less one half at `first`, and
// the row in the back buffer.
struct RowSpan {
  int first, end;
  int64_t x, y;
  uint32_t* out;
};

RowSpan row_span(const Draw& dr, int j) {
  const FixedMap& m = dr.map;
  const int w = dr.image->width(), h = dr.image->height();
  const int64_t x0 = m.x_at(0, j) - 0x8000, y0 = m.y_at(0, j) - 0x8000;
  int fx, ex, fy, ey;
  solve_range(x0, m.m00, -65536, int64_t{w} * 65536 - 1, dr.width, fx, ex);
  solve_range(y0, m.m10, -65536, int64_t{h} * 65536 - 1, dr.width, fy, ey);
  RowSpan span;
  span.first = std::max(fx, fy);
  span.end = std::max(span.first, std::min(ex, ey));
  span.x = x0 + m.m00 * span.first;
  span.y = y0 + m.m10 * span.first;
  span.out = dr.dest + static_cast<size_t>(j) * dr.stride;
  return span;
}

// The general loop: any affine map, any image. A white image is read from its bordered alpha
// plane (every channel of a premultiplied white pixel is its alpha); any other image pixel by
// pixel, transparent outside.
void rows_affine(const Draw& dr, const Shade& shade, int row_begin, int row_end) {
  const Image& img = *dr.image;
  const int w = img.width(), h = img.height();
  const uint8_t* plane = img.alpha_plane();
  const size_t pitch = static_cast<size_t>(w) + 2;
  const uint32_t* px = img.premultiplied();
  auto tap = [&](int64_t x, int64_t y) -> uint32_t {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
  };
  const FixedMap& m = dr.map;
  for (int j = row_begin; j < row_end; ++j) {
    auto [first, end, x, y, out] = row_span(dr, j);
    for (int i = first; i < end; ++i, x += m.m00, y += m.m10) {
      const int64_t xi = x >> 16, yi = y >> 16;
      const uint32_t wx = static_cast<uint32_t>(x >> 9) & 127,
                     wy = static_cast<uint32_t>(y >> 9) & 127;
      if (plane) {
        const uint8_t* p =
            plane + static_cast<size_t>(yi + 1) * pitch + static_cast<size_t>(xi + 1);
        out[i] = shade.apply_white(out[i], lerp2(p[0], p[1], p[pitch], p[pitch + 1], wx, wy));
      } else {
        const uint32_t tl = tap(xi, yi), tr = tap(xi + 1, yi), bl = tap(xi, yi + 1),
                       br = tap(xi + 1, yi + 1);
        uint32_t s[4];
        for (int ch = 0; ch < 4; ++ch) {
          const int shift = 24 - 8 * ch;
          s[ch] = lerp2((tl >> shift) & 0xFF, (tr >> shift) & 0xFF, (bl >> shift) & 0xFF,
                        (br >> shift) & 0xFF, wx, wy);
        }
        out[i] = shade.apply(out[i], s[0], s[1], s[2], s[3]);
      }
    }
  }
}

#if WINTER_NIGHT_SSE2
// round(x * y / 255) for 16-bit lanes holding x, y <= 255.
inline __m128i mul_255x8(__m128i x, __m128i y) {
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Shade::apply_white for four pixels at once.
struct WhiteShade4 {
  explicit WhiteShade4(const Shade& s)
      : tint_r(_mm_set1_epi16(static_cast<int16_t>(s.tint[0]))),
        tint_g(_mm_set1_epi16(static_cast<int16_t>(s.tint[1]))),
        tint_b(_mm_set1_epi16(static_cast<int16_t>(s.tint[2]))),
        fade(_mm_set1_epi16(static_cast<int16_t>(s.fade))),
        faded(s.fade != 255),
        additive(s.additive) {}

  // v: the four samples in the low four 16-bit lanes; d: four destination pixels.
  __m128i apply(__m128i v, __m128i d) const {
    const __m128i zero = _mm_setzero_si128();
    __m128i r = mul_255x8(v, tint_r), g = mul_255x8(v, tint_g), b = mul_255x8(v, tint_b);
    if (faded) {
      r = mul_255x8(r, fade);
      g = mul_255x8(g, fade);
      b = mul_255x8(b, fade);
    }
    const __m128i src = _mm_unpacklo_epi16(_mm_or_si128(b, _mm_slli_epi16(g, 8)), r);
    if (!additive) {
      const __m128i alpha = faded ? mul_255x8(v, fade) : v;
      const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
      const __m128i keep2 = _mm_unpacklo_epi16(keep, keep);  // k0 k0 k1 k1 k2 k2 k3 k3
      const __m128i p01 = mul_255x8(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(keep2, keep2));
      const __m128i p23 = mul_255x8(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(keep2, keep2));
      d = _mm_packus_epi16(p01, p23);
    }
    return _mm_or_si128(_mm_adds_epu8(d, src), _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)));
  }

  __m128i tint_r, tint_g, tint_b, fade;
  bool faded, additive;
};

// A white image moved by a translation alone: every pixel has the same weights, so eight
// neighbouring pixels are sampled at once. The same sums as rows_affine.
void rows_translated_white(const Draw& dr, const Shade& shade, int row_begin, int row_end) {
  const Image& img = *dr.image;
  const int w = img.width(), h = img.height();
  const uint8_t* plane = img.alpha_plane();
  const size_t pitch = static_cast<size_t>(w) + 2;
  const FixedMap& m = dr.map;
  const int64_t x0 = m.x_at(0, 0) - 0x8000, y0 = m.y_at(0, 0) - 0x8000;
  const int64_t bx = x0 >> 16, by = y0 >> 16;  // the image column and row of local (0, 0)
  const uint32_t wx = static_cast<uint32_t>(x0 >> 9) & 127,
                 wy = static_cast<uint32_t>(y0 >> 9) & 127;
  // Columns and rows whose taps touch the image.
  const int first = static_cast<int>(std::clamp<int64_t>(-1 - bx, 0, dr.width));
  const int end = static_cast<int>(std::clamp<int64_t>(w - bx, first, dr.width));
  row_begin = static_cast<int>(std::clamp<int64_t>(-1 - by, row_begin, row_end));
  row_end = static_cast<int>(std::clamp<int64_t>(h - by, row_begin, row_end));
  if (first >= end) return;

  const __m128i zero = _mm_setzero_si128();
  const __m128i wy_top = _mm_set1_epi16(static_cast<int16_t>(128 - wy));
  const __m128i wy_bottom = _mm_set1_epi16(static_cast<int16_t>(wy));
  const __m128i wx_pair = _mm_set1_epi32(static_cast<int32_t>((wx << 16) | (128 - wx)));
  const WhiteShade4 shade4(shade);
  auto load8 = [&](const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };

  for (int j = row_begin; j < row_end; ++j) {
    const uint8_t* top =
        plane + static_cast<size_t>(by + j + 1) * pitch + static_cast<size_t>(bx + first + 1);
    const uint8_t* bottom = top + pitch;
    uint32_t* out = dr.dest + static_cast<size_t>(j) * dr.stride + first;
    const int n = end - first;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
      // Vertical first, in 16 bits (at most 255 * 128), then across in 32.
      const __m128i here = _mm_add_epi16(_mm_mullo_epi16(load8(top + k), wy_top),
                                         _mm_mullo_epi16(load8(bottom + k), wy_bottom));
      const __m128i next = _mm_add_epi16(_mm_mullo_epi16(load8(top + k + 1), wy_top),
                                         _mm_mullo_epi16(load8(bottom + k + 1), wy_bottom));
      const __m128i lo =
          _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(here, next), wx_pair), 14);
      const __m128i hi =
          _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(here, next), wx_pair), 14);
      const __m128i v = _mm_packs_epi32(lo, hi);  // eight samples, each <= 255
      __m128i* d = reinterpret_cast<__m128i*>(out + k);
      _mm_storeu_si128(d, shade4.apply(v, _mm_loadu_si128(d)));
      _mm_storeu_si128(d + 1, shade4.apply(_mm_srli_si128(v, 8), _mm_loadu_si128(d + 1)));
    }
    for (; k < n; ++k)
      out[k] =
          shade.apply_white(out[k], lerp2(top[k], top[k + 1], bottom[k], bottom[k + 1], wx, wy));
  }
}

// A white image under any affine map, four pixels at a time: positions, weights and the
// bilinear sums in SIMD lanes, the four taps of each pixel read one by one. The same sums as
// rows_affine. Positions of pixels inside the footprint fit 32 bits; callers keep the steps
// below 2^24 so that four of them do too.
void rows_affine_white(const Draw& dr, const Shade& shade, int row_begin, int row_end) {
  const Image& img = *dr.image;
  const uint8_t* plane = img.alpha_plane();
  const size_t pitch = static_cast<size_t>(img.width()) + 2;
  const FixedMap& m = dr.map;
  const WhiteShade4 shade4(shade);
  auto lanes = [](int64_t u) {  // 0, u, 2u, 3u
    const int32_t v = static_cast<int32_t>(u);
    return _mm_set_epi32(3 * v, 2 * v, v, 0);
  };
  const __m128i ux_lanes = lanes(m.m00), uy_lanes = lanes(m.m10);
  const __m128i ux4 = _mm_set1_epi32(static_cast<int32_t>(4 * m.m00)),
                uy4 = _mm_set1_epi32(static_cast<int32_t>(4 * m.m10));
  const __m128i pitch_lo = _mm_set1_epi32(static_cast<int32_t>(pitch));
  const __m128i low16 = _mm_set1_epi32(0xFFFF), low8 = _mm_set1_epi32(0xFF),
                w128 = _mm_set1_epi32(128);
  const __m128i weight_bits = _mm_set1_epi32(127), one = _mm_set1_epi32(1);
  alignas(16) int32_t index[4];
  for (int j = row_begin; j < row_end; ++j) {
    auto [first, end, x, y, out] = row_span(dr, j);
    int i = first;
    __m128i xs = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(x)), ux_lanes);
    __m128i ys = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(y)), uy_lanes);
    for (; i + 4 <= end; i += 4, xs = _mm_add_epi32(xs, ux4), ys = _mm_add_epi32(ys, uy4)) {
      const __m128i xi1 = _mm_add_epi32(_mm_srai_epi32(xs, 16), one);  // in [0, w]
      const __m128i yi1 = _mm_add_epi32(_mm_srai_epi32(ys, 16), one);  // in [0, h]
      // (yi + 1) * pitch: both below 2^15, so one 16-bit multiply-add per lane.
      _mm_store_si128(reinterpret_cast<__m128i*>(index),
                      _mm_add_epi32(_mm_madd_epi16(yi1, pitch_lo), xi1));
      // Each pixel's two taps of a row as one 16-bit load (left tap in the low byte), gathered
      // into registers: narrow stores read back by one wide load would stall.
      auto pair = [](const uint8_t* p) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return _mm_cvtsi32_si128(v);
      };
      const uint8_t* p0 = plane + index[0];
      const uint8_t* p1 = plane + index[1];
      const uint8_t* p2 = plane + index[2];
      const uint8_t* p3 = plane + index[3];
      const __m128i tops = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(p0), pair(p1)),
                                              _mm_unpacklo_epi32(pair(p2), pair(p3)));
      const __m128i bottoms =
          _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair(p0 + pitch), pair(p1 + pitch)),
                             _mm_unpacklo_epi32(pair(p2 + pitch), pair(p3 + pitch)));
      const __m128i wx = _mm_and_si128(_mm_srai_epi32(xs, 9), weight_bits);
      const __m128i wy = _mm_and_si128(_mm_srai_epi32(ys, 9), weight_bits);
      const __m128i wy_pair = _mm_or_si128(_mm_sub_epi32(w128, wy), _mm_slli_epi32(wy, 16));
      const __m128i wx_pair = _mm_or_si128(_mm_sub_epi32(w128, wx), _mm_slli_epi32(wx, 16));
      // (tl, bl) and (tr, br) in the 16-bit halves of each lane, then down, then across.
      const __m128i left =
          _mm_or_si128(_mm_and_si128(tops, low8), _mm_slli_epi32(_mm_and_si128(bottoms, low8), 16));
      const __m128i right =
          _mm_or_si128(_mm_srli_epi32(tops, 8), _mm_slli_epi32(_mm_srli_epi32(bottoms, 8), 16));
      const __m128i down_left = _mm_madd_epi16(left, wy_pair);  // at most 255 * 128
      const __m128i down_right = _mm_madd_epi16(right, wy_pair);
      const __m128i across =
          _mm_or_si128(_mm_and_si128(down_left, low16), _mm_slli_epi32(down_right, 16));
      const __m128i v = _mm_srli_epi32(_mm_madd_epi16(across, wx_pair), 14);
      __m128i* d = reinterpret_cast<__m128i*>(out + i);
      _mm_storeu_si128(d, shade4.apply(_mm_packs_epi32(v, v), _mm_loadu_si128(d)));
    }
    x += m.m00 * (i - first);
    y += m.m10 * (i - first);
    for (; i < end; ++i, x += m.m00, y += m.m10) {
      const uint8_t* p =
          plane + static_cast<size_t>((y >> 16) + 1) * pitch + static_cast<size_t>((x >> 16) + 1);
      out[i] = shade.apply_white(
          out[i], lerp2(p[0], p[1], p[pitch], p[pitch + 1], static_cast<uint32_t>(x >> 9) & 127,
                        static_cast<uint32_t>(y >> 9) & 127));
    }
  }
}
#endif

}  // namespace

void composite_rows(const Draw& draw, int row_begin, int row_end, Kernel kernel) {
  row_begin = std::max(row_begin, 0);
  row_end = std::min(row_end, draw.height);
  if (!draw.image || row_begin >= row_end || draw.width <= 0) return;
  const Shade shade{{draw.tint[0], draw.tint[1], draw.tint[2]},
                    draw.fade,
                    draw.additive,
                    (draw.tint[0] << 16) | (draw.tint[1] << 8) | draw.tint[2]};
#if WINTER_NIGHT_SSE2
  const FixedMap& m = draw.map;
  if (kernel == Kernel::best && draw.image->alpha_plane() && m.m00 == 65536 && m.m11 == 65536 &&
      m.m01 == 0 && m.m10 == 0) {
    rows_translated_white(draw, shade, row_begin, row_end);
    return;
  }
  constexpr int64_t step_limit = int64_t{1} << 24;
  if (kernel == Kernel::best && draw.image->alpha_plane() && draw.image->width() < 32000 &&
      draw.image->height() < 32000 && m.m00 > -step_limit && m.m00 < step_limit &&
      m.m10 > -step_limit && m.m10 < step_limit) {
    rows_affine_white(draw, shade, row_begin, row_end);
    return;
  }
#else
  (void)kernel;
#endif
  rows_affine(draw, shade, row_begin, row_end);
}

namespace {

// An image row interpolated across at the draw's columns: four 16-bit channels per column
// (blue, green, red, alpha, as in memory), each at most 255 * 128.
void across_row(const uint32_t* row, const int32_t* column, const int16_t* wx, int n,
                int16_t* out, Kernel kernel) {
  int i = 0;
#if WINTER_NIGHT_SSE2
  if (kernel == Kernel::best) {
    const __m128i zero = _mm_setzero_si128();
    auto one = [&](int k) {
      // The pixel and its right neighbour as eight 16-bit channels, paired channel by channel.
      const __m128i both = _mm_unpacklo_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + column[k])), zero);
      const __m128i pairs = _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8));
      const int32_t w = wx[k];
      return _mm_madd_epi16(pairs, _mm_set1_epi32((w << 16) | (128 - w)));
    };
    for (; i + 2 <= n; i += 2)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                       _mm_packs_epi32(one(i), one(i + 1)));
  }
#else
  (void)kernel;
#endif
  for (; i < n; ++i) {
    const uint32_t l = row[column[i]], r = row[column[i] + 1];
    const uint32_t w = static_cast<uint32_t>(wx[i]);
    for (int ch = 0; ch < 4; ++ch)
      out[4 * i + ch] = static_cast<int16_t>(((l >> (8 * ch)) & 0xFF) * (128 - w) +
                                             ((r >> (8 * ch)) & 0xFF) * w);
  }
}

// One destination row from the two interpolated image rows around it.
void down_row(const int16_t* top, const int16_t* bottom, uint32_t wy, int n, bool opaque,
              uint32_t* out, Kernel kernel) {
  int i = 0;
#if WINTER_NIGHT_SSE2
  if (kernel == Kernel::best) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i wy_pair = _mm_set1_epi32(static_cast<int32_t>((wy << 16) | (128 - wy)));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i opaque_alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    auto two = [&](int k) {  // pixels k and k + 1 as eight 16-bit channels
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * k));
      const __m128i lo = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(t, b), wy_pair), 14);
      const __m128i hi = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(t, b), wy_pair), 14);
      return _mm_packs_epi32(lo, hi);
    };
    for (; i + 4 <= n; i += 4) {
      const __m128i s01 = two(i), s23 = two(i + 2);
      __m128i* d = reinterpret_cast<__m128i*>(out + i);
      __m128i result = _mm_packus_epi16(s01, s23);
      if (!opaque) {
        // Four transparent samples leave the pixels as they are; four opaque ones replace them.
        const int alpha_bits =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(result, opaque_alpha), zero)) &
            0x8888;
        if (alpha_bits == 0x8888) continue;
        const int full_bits =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(result, _mm_set1_epi32(0x00FFFFFF)),
                                             _mm_set1_epi32(-1))) &
            0x8888;
        if (full_bits == 0x8888) {
          _mm_storeu_si128(d, result);
          continue;
        }
        const __m128i dest = _mm_loadu_si128(d);
        auto keep = [&](__m128i s) {  // 255 - alpha in each channel of its pixel
          return _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF));
        };
        const __m128i kept = _mm_packus_epi16(mul_255x8(_mm_unpacklo_epi8(dest, zero), keep(s01)),
                                              mul_255x8(_mm_unpackhi_epi8(dest, zero), keep(s23)));
        result = _mm_adds_epu8(kept, result);
      }
      _mm_storeu_si128(d, _mm_or_si128(result, opaque_alpha));
    }
  }
#else
  (void)kernel;
#endif
  for (; i < n; ++i) {
    uint32_t c[4];
    for (int ch = 0; ch < 4; ++ch)
      c[ch] = (static_cast<uint32_t>(top[4 * i + ch]) * (128 - wy) +
               static_cast<uint32_t>(bottom[4 * i + ch]) * wy) >> 14;
    const uint32_t rgb = (c[2] << 16) | (c[1] << 8) | c[0];
    out[i] = opaque ? 0xFF000000u | rgb : add_rgb_opaque(mul_255_rgb(out[i], 255 - c[3]), rgb);
  }
}

}  // namespace

void scaled_rows(const Draw& draw, int row_begin, int row_end, Kernel kernel) {
  row_begin = std::max(row_begin, 0);
  row_end = std::min(row_end, draw.height);
  if (!draw.image || row_begin >= row_end || draw.width <= 0) return;
  const Image& img = *draw.image;
  const uint32_t* pixels = img.premultiplied();
  const size_t pitch = static_cast<size_t>(img.width());
  const FixedMap& m = draw.map;
  const int n = draw.width;
  std::vector<int32_t> column(static_cast<size_t>(n));
  std::vector<int16_t> wx(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int64_t x = m.x_at(i, 0) - 0x8000;
    column[static_cast<size_t>(i)] = static_cast<int32_t>(x >> 16);
    wx[static_cast<size_t>(i)] = static_cast<int16_t>((x >> 9) & 127);
  }
  // The interpolated rows `top_row` and `top_row + 1`, taken over as the rows go down.
  std::vector<int16_t> top(static_cast<size_t>(n) * 4 + 8), bottom(top.size());
  int64_t top_row = -2;
  auto across = [&](int64_t image_row, std::vector<int16_t>& out) {
    across_row(pixels + static_cast<size_t>(image_row) * pitch, column.data(), wx.data(), n,
               out.data(), kernel);
  };
  for (int j = row_begin; j < row_end; ++j) {
    const int64_t y = m.y_at(0, j) - 0x8000;
    const int64_t image_row = y >> 16;
    if (image_row == top_row + 1) {
      top.swap(bottom);
      across(image_row + 1, bottom);
    } else if (image_row != top_row) {
      across(image_row, top);
      across(image_row + 1, bottom);
    }
    top_row = image_row;
    down_row(top.data(), bottom.data(), static_cast<uint32_t>(y >> 9) & 127, n, img.opaque(),
             draw.dest + static_cast<size_t>(j) * draw.stride, kernel);
  }
}

}  // namespace platform::direct
